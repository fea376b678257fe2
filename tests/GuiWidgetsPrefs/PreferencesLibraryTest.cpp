// The preferences window over the real control library, linked to the local-service simulator:
// a service that does not hand out its proxy settings never has them replaced.

#include "BridgeTestSupport.h"
#include "LibraryHarness.h"
#include "LogCapture.h"

#include "bridge/CorvantiDll.h"
#include "JsonFromText.h"
#include "prefs-window/CVConnectionPrefsPane.h"
#include "prefs-window/CVPreferencesWC.h"
#include "prefs-window/CVProxyPrefsPane.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

using corvanti::testing::LibraryHarness;
using corvanti::testing::LogCapture;

namespace {

class PreferencesOverTheLibrary : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.StartLocalService());
        ASSERT_TRUE(harness.Local().Script("get_proxy_settings", JsonFromText(GetParam())));
        InitCorvantiLib();
        dll = std::make_unique<CorvantiDll>(corvantiLibraryApi());
        dll->startWithDelegate(&delegate);
        ASSERT_TRUE(waitUntil([&] { return delegate.count("service:") >= 1; }));
        // The library asked at the link's start; the service answers as scripted.
        ASSERT_TRUE(harness.Local().WaitForRequest("get_proxy_settings", 10.0).isObject());
    }

    LibraryHarness harness;  // outlives the bridge, which stops the library
    RecordingDelegate delegate;
    std::unique_ptr<CorvantiDll> dll;
};

} // namespace

TEST_P(PreferencesOverTheLibrary, TheWindowIsUsableAtOnceAndClosingWritesNothing)
{
    CVPreferencesWC window(dll.get());
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.proxyPane->settingsRead());
    EXPECT_FALSE(window.proxyPane->addressTextField->isEnabled());
    EXPECT_TRUE(window.connectionPane->autoreconnectCheckbox->isEnabled());
    const int since = harness.Local().RecordCount();
    EXPECT_TRUE(window.close());

    // The library answers a command of the service after the close: a write made by the close
    // would have reached the service before that answer.
    const std::string tag = harness.Local().SendCommand(
        "connection_status", JsonFromText(R"({"id_connection": "c-1", "id_comp": "node-remote", "id_device": "dev-1", "status": "connecting"})"));
    ASSERT_FALSE(tag.empty());
    ASSERT_TRUE(harness.Local().WaitForAnswer(tag, 10.0).isObject());
    EXPECT_TRUE(harness.Local().WaitForRequest("set_proxy_settings", 0.0, since).isNull());
}

// The pane asks again twice a second until the service answers: the log hears of it once per
// opening, not at every read.
TEST_P(PreferencesOverTheLibrary, AnUnknownProxyIsLoggedOncePerOpening)
{
    const char* const kUnread = "has not reported its proxy settings";
    LogCapture& core = LogCapture::Instance();
    const size_t mark = core.Mark();
    SpdlogCapture app;
    CVPreferencesWC window(dll.get());
    for (size_t opening = 1; opening <= 2; ++opening) {
        window.showWindow();
        if (opening > 1)
            window.setupUI(); // as the menu's Preferences does for a window shown again
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Three more reads (the library tells each one at the debug level).
        const size_t reads = core.Count(kUnread, mark);
        ASSERT_TRUE(QTest::qWaitFor([&] { return core.Count(kUnread, mark) >= reads + 3; }, 30000));
        EXPECT_EQ(app.count(std::string("warning|the service ") + kUnread), opening) << app.all();
        EXPECT_TRUE(window.close());
    }
    for (const LogCapture::Entry& entry : core.Since(mark)) {
        if (entry.text.find(kUnread) != std::string::npos) {
            EXPECT_GT(entry.level, 2) << entry.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Service, PreferencesOverTheLibrary,
                         ::testing::Values(R"({"mode": "never"})", R"({"err": "ERROR"})"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Silent" : "AnsweringWithAnError");
                         });
