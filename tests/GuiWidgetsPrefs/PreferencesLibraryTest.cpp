// The preferences window over the real control library, linked to the local-service simulator:
// a service that does not hand out its proxy settings never has them replaced.

#include "BridgeTestSupport.h"
#include "LibraryHarness.h"

#include "CorvantiDll.h"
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

INSTANTIATE_TEST_SUITE_P(Service, PreferencesOverTheLibrary,
                         ::testing::Values(R"({"mode": "never"})", R"({"err": "ERROR"})"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Silent" : "AnsweringWithAnError");
                         });
