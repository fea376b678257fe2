// The C interface in process: calls without a library, argument checks and byte limits,
// events, helpers, and the library's lifetime.

#include "DllController.h"
#include "DllCore.h"
#include "GlobalSettingsFile.h"
#include "LibraryHarness.h"
#include "LogCapture.h"
#include "LoopbackSockets.h"
#include "Settings/Network.h"
#include "SimProcess.h"
#include "corvanti.h"
#include "corvanti_helper.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace corvanti;
using corvanti::testing::GlobalSettingsFile;
using corvanti::testing::LibraryHarness;
using corvanti::testing::LogCapture;

namespace {

// One call of the C interface with its arguments already bound, so that a loop can run many of
// them; name marks the failing one in the test's output.
struct Call
{
    const char* name;
    std::function<int()> call;
};

// Every function of the interface with harmless, well-formed arguments.
std::vector<Call> EveryFunction()
{
    // Static, so that the lambdas can use it without a capture and it still exists when they run
    // after this function has returned.
    static const char* text = nullptr;
    return {
        {"ConnectDevice", [] { return CV_ConnectDeviceAsync("c", "d", "", -1); }},
        {"DisconnectDevice", [] { return CV_DisconnectDeviceAsync("c", "d", -1); }},
        {"ChangeExistingConnectionParameters", [] { return CV_ChangeExistingConnectionParametersAsync("c", "d", "{}", -1); }},
        {"ForgetConnection", [] { return CV_ForgetConnectionAsync("c", "d", -1); }},
        {"MakeInvite", [] { return CV_MakeInviteAsync("local", "d", "a@b.c", -1); }},
        {"DeleteInvite", [] { return CV_DeleteInviteAsync("i", -1); }},
        {"AcceptInvite", [] { return CV_AcceptInviteAsync("i", -1); }},
        {"SetDeviceDescription", [] { return CV_SetDeviceDescriptionAsync("local", "d", "t", -1); }},
        {"LockDevice", [] { return CV_LockDeviceAsync("local", "d", 1, -1); }},
        {"SetComportName", [] { return CV_SetComportNameAsync("c", "d", "n", -1); }},
        {"SetComputerName", [] { return CV_SetComputerNameAsync("c", "n", -1); }},
        {"LogoutComputer", [] { return CV_LogoutComputerAsync("c", -1); }},
        {"LoginComputer", [] { return CV_LoginComputerAsync("a@b.c", "pw", -1); }},
        {"ResetAllComputers", [] { return CV_ResetAllComputersAsync("a@b.c", "pw", -1); }},
        {"SetProxySettings", [] { return CV_SetProxySettingsAsync("{}", -1); }},
        {"GetProxySettings", [] { return CV_GetProxySettings(&text, 100); }},
        {"SetDefaultConnectParameters", [] { return CV_SetDefaultConnectParameters("{}"); }},
        {"GetDefaultConnectParameters", [] { return CV_GetDefaultConnectParameters(&text); }},
        {"SetEventCallback", [] { return CV_SetEventCallback(nullptr); }},
        {"EnableEventsQueue", [] { return CV_EnableEventsQueue(1); }},
        {"GetEvents", [] { return CV_GetEvents(-1, &text); }},
    };
}

// 0 is how the interface refuses a call. A command that starts gives an id above 0, and a getter
// that succeeds gives 1.
void ExpectEveryCallRefused()
{
    for (const Call& call : EveryFunction()) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.call(), 0);
    }
}

// Runs the same calls before and after the library's life. InitCorvantiLib makes the controller
// and DeinitCorvantiLib removes both controller and model, so the calls must be refused at both
// ends alike.
TEST(CApi, EveryCallBeforeInitAndAfterDeinitIsRefused)
{
    LibraryHarness harness;  // the settings point nowhere: nothing may try to connect
    ASSERT_FALSE(control::pController);
    ExpectEveryCallRefused();
    InitCorvantiLib();
    ASSERT_TRUE(control::pController);
    // Init alone starts nothing; the first call does, as
    // FirstCallStartsTheLibraryEvenWithoutAService checks.
    EXPECT_FALSE(control::pController->IsStarted());
    DeinitCorvantiLib();
    EXPECT_FALSE(control::pController);
    EXPECT_FALSE(control::pModel);
    ExpectEveryCallRefused();
}

// The library must be usable again after DeinitCorvantiLib: each of three lives makes its own
// link, completes a command and ends with every call refused.
TEST(CApi, InitDeinitInit)
{
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService());
    for (int life = 1; life <= 3; ++life) {
        SCOPED_TRACE(life);
        harness.Init();
        // One service serves all the lives, so the number of connections to wait for grows with
        // them: 1, 2, then 3.
        ASSERT_TRUE(harness.Local().WaitForConnections(life, 10));
        const int id = CV_SetComputerNameAsync("node-x", "name", -1);
        EXPECT_GT(id, 0);
        // The id only says that the command was started; its result comes later and is found by
        // that id.
        EXPECT_TRUE(harness.WaitCommandResult(id, 10).isObject());
        harness.Deinit();
        // None of these calls may bring the library back between two lives.
        ExpectEveryCallRefused();
    }
}

// A missing service must not keep the library from starting: the call returns 0 for want of a
// link, yet the controller is started afterwards.
TEST(CApi, FirstCallStartsTheLibraryEvenWithoutAService)
{
    LibraryHarness harness;
    GlobalSettingsFile::Instance().Set("gui_host", "127.0.0.1");
    // The test starts nothing on this port, so the link cannot come up.
    GlobalSettingsFile::Instance().Set("gui_port", std::to_string(corvanti::testing::SimProcess::FreePort()));
    InitCorvantiLib();
    EXPECT_EQ(CV_DisconnectDeviceAsync("c", "d", -1), 0);
    EXPECT_TRUE(control::pController->IsStarted());
    // A text that can be recognised shows that a failed call leaves the pointer alone; with null,
    // untouched and cleared would look the same.
    const char* text = "untouched";
    EXPECT_EQ(CV_GetProxySettings(&text, 5000), 0);  // no link: at once
    EXPECT_STREQ(text, "untouched");
    DeinitCorvantiLib();
}

// A service that accepts and never answers the handshake, or a port that takes no connection
// at all (its backlog full): with every limit a minute long, the first call returns after a
// moment and DeinitCorvantiLib at once, the link attempt still hanging.
TEST(CApi, NeitherTheFirstCallNorDeinitWaitsForAServiceThatHangs)
{
    const char* const limits[] = { Settings::Network::Key::connect_timeout_ms,
                                   Settings::Network::Key::local_connect_timeout_ms,
                                   Settings::Network::Key::local_handshake_timeout_ms };
    // The two rounds hang at different stages: the first while the connection is being made, the
    // second after it is accepted, in the handshake.
    for (const bool inConnect : { true, false }) {
        SCOPED_TRACE(inConnect ? "connect" : "handshake");
        LibraryHarness harness;
        ASSERT_TRUE(harness.StartLocalService());
        test::HungPort hung;
        if (inConnect) {
            GlobalSettingsFile::Instance().Set("gui_port", hung.PortText());
        } else {
            Json::Value stall;
            stall["mode"] = "stall";
            ASSERT_TRUE(harness.Local().Call("accept_mode", stall)["ok"].asBool());
        }
        for (const char* key : limits)
            GlobalSettingsFile::Instance().Set(key, "60000");
        // Taken before Init, so that the log search below finds this round's attempt and not one
        // of an earlier round or test.
        const size_t mark = LogCapture::Instance().Mark();
        InitCorvantiLib();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CV_DisconnectDeviceAsync("c", "d", -1), 0);  // the first call makes the first link check
        // Four seconds is far below the 60000 ms limits, so a call that waited for one of them to
        // run out would fail here, while a slow machine still has some room.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        // Both branches prove that the attempt was really under way. Without that,
        // DeinitCorvantiLib might return quickly only because there was nothing to give up.
        if (inConnect) {
            EXPECT_TRUE(LogCapture::Instance().WaitFor("Connecting directly to '127.0.0.1:" + hung.PortText(), 10.0, mark));
        } else {
            Json::Value stalled;
            stalled["kind"] = "stalled";
            EXPECT_TRUE(harness.Local().WaitFor(stalled).isObject());
        }
        start = std::chrono::steady_clock::now();
        DeinitCorvantiLib();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        // The settings object is shared by the whole process, so limits of a minute left in it
        // would also apply to later tests.
        for (const char* key : limits)
            GlobalSettingsFile::Instance().Remove(key);
    }
}

// Gives each test a library that is linked to the local service and has already handled the node
// information. The services are started before Init, so that the link can come up during it.
class CApiLinked : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_harness.StartLocalService());
        ASSERT_TRUE(m_harness.StartWebService());
        m_harness.Init();
        // The library's side of the link is up when Init returns; the simulator's may still be
        // finishing its handshake.
        ASSERT_TRUE(m_harness.Local().WaitForConnections(1, 30));
        // The misc_info event shows that the library has taken in the node information; without
        // the wait, a test's first call could come before it.
        ASSERT_FALSE(m_harness.Local().SendCommand("node_info").empty());
        ASSERT_TRUE(m_harness.WaitEventNamed("misc_info").isObject());
    }

    LibraryHarness m_harness;
};

// Unusable arguments are refused within the call, before a request goes out. Connection parameters
// must be a JSON object, so "[]", "5", a quoted text and "{" all fail. An empty text fails for the
// proxy settings, though EveryFunction counts it as well formed for ConnectDevice.
TEST_F(CApiLinked, NullStringsAndNonObjectsAreRefused)
{
    const std::vector<Call> calls = {
        {"connect, null computer", [] { return CV_ConnectDeviceAsync(nullptr, "d", "", -1); }},
        {"connect, null device", [] { return CV_ConnectDeviceAsync("c", nullptr, "", -1); }},
        {"connect, null parameters", [] { return CV_ConnectDeviceAsync("c", "d", nullptr, -1); }},
        {"connect, array", [] { return CV_ConnectDeviceAsync("c", "d", "[]", -1); }},
        {"connect, number", [] { return CV_ConnectDeviceAsync("c", "d", "5", -1); }},
        {"connect, text", [] { return CV_ConnectDeviceAsync("c", "d", "\"x\"", -1); }},
        {"connect, broken", [] { return CV_ConnectDeviceAsync("c", "d", "{", -1); }},
        {"change, array", [] { return CV_ChangeExistingConnectionParametersAsync("c", "d", "[]", -1); }},
        {"change, null", [] { return CV_ChangeExistingConnectionParametersAsync("c", "d", nullptr, -1); }},
        {"disconnect", [] { return CV_DisconnectDeviceAsync(nullptr, "d", -1); }},
        {"forget", [] { return CV_ForgetConnectionAsync("c", nullptr, -1); }},
        {"invite", [] { return CV_MakeInviteAsync("local", "d", nullptr, -1); }},
        {"delete invite", [] { return CV_DeleteInviteAsync(nullptr, -1); }},
        {"accept invite", [] { return CV_AcceptInviteAsync(nullptr, -1); }},
        {"describe", [] { return CV_SetDeviceDescriptionAsync("local", "d", nullptr, -1); }},
        {"lock", [] { return CV_LockDeviceAsync(nullptr, "d", 1, -1); }},
        {"com port", [] { return CV_SetComportNameAsync("c", "d", nullptr, -1); }},
        {"computer name", [] { return CV_SetComputerNameAsync("c", nullptr, -1); }},
        {"logout", [] { return CV_LogoutComputerAsync(nullptr, -1); }},
        {"login", [] { return CV_LoginComputerAsync(nullptr, "pw", -1); }},
        {"reset", [] { return CV_ResetAllComputersAsync("a@b.c", nullptr, -1); }},
        {"proxy, null", [] { return CV_SetProxySettingsAsync(nullptr, -1); }},
        {"proxy, empty", [] { return CV_SetProxySettingsAsync("", -1); }},
        {"proxy, array", [] { return CV_SetProxySettingsAsync("[{}]", -1); }},
        {"proxy, true", [] { return CV_SetProxySettingsAsync("true", -1); }},
        {"defaults, null", [] { return CV_SetDefaultConnectParameters(nullptr); }},
        {"defaults, array", [] { return CV_SetDefaultConnectParameters("[]"); }},
        {"proxy out, null", [] { return CV_GetProxySettings(nullptr, 100); }},
        {"defaults out, null", [] { return CV_GetDefaultConnectParameters(nullptr); }},
    };
    // The number of records before the calls. The query at the end starts from it, so the
    // fixture's own traffic does not count.
    const int sent = m_harness.Local().RecordCount();
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.call(), 0);
    }
    // Nothing reached the local service.
    EXPECT_EQ(m_harness.Local().Records([&] {
        // Only requests matter here: a record of another kind would not show that a refused call
        // got through.
        Json::Value query;
        query["kind"] = "request";
        query["since"] = sent;
        return query;
    }()).size(), 0u);
}

// Limits count bytes: a text of the limit or more is refused, one byte less passes.
TEST_F(CApiLinked, ByteLimits)
{
    // "@example.com" has 12 bytes, so 243 letters and the domain make 255, the longest that
    // passes; one more letter makes 256.
    const std::string e255 = std::string(255 - 12, 'e') + "@example.com";
    const std::string e256 = "e" + e255;
    const std::string t255(255, 't');
    const std::string t256(256, 't');
    // A limit that counted characters would see 128 and let this pass; in bytes it is 256 and must
    // be refused.
    std::string accents;  // 128 characters of two bytes each
    for (int i = 0; i < 128; ++i)
        accents += "\xc3\xa9";
    // Each row tells whether the call must start a command and, if not, which line must be logged.
    // Beside the lengths, the rows cover which computer a call may name: a description or a lock
    // needs this one, a com port name needs another. "local" and "node-local" both mean this
    // computer.
    const struct
    {
        const char* name;
        std::function<int()> call;
        bool started;
        const char* log;  // the Info line of a refusal, or null
    } rows[] = {
        {"invite, 255-byte e-mail", [&] { return CV_MakeInviteAsync("local", "d", e255.c_str(), -1); }, true, nullptr},
        {"invite, 256-byte e-mail", [&] { return CV_MakeInviteAsync("local", "d", e256.c_str(), -1); }, false,
         "error: email is too long."},
        {"invite, empty e-mail", [&] { return CV_MakeInviteAsync("local", "d", "", -1); }, false, "empty email"},
        {"description, 255 bytes", [&] { return CV_SetDeviceDescriptionAsync("local", "d", t255.c_str(), -1); }, true,
         nullptr},
        {"description, 256 bytes", [&] { return CV_SetDeviceDescriptionAsync("local", "d", t256.c_str(), -1); }, false,
         "error: new device description is too long."},
        {"description, 128 two-byte characters",
         [&] { return CV_SetDeviceDescriptionAsync("local", "d", accents.c_str(), -1); }, false,
         "error: new device description is too long."},
        {"description, empty", [&] { return CV_SetDeviceDescriptionAsync("node-local", "d", "", -1); }, true, nullptr},
        {"description, other computer", [&] { return CV_SetDeviceDescriptionAsync("node-remote", "d", "x", -1); },
         false, "error: attempt to change device description for non-local device"},
        {"lock, local", [&] { return CV_LockDeviceAsync("local", "d", 1, -1); }, true, nullptr},
        {"lock, other computer", [&] { return CV_LockDeviceAsync("node-remote", "d", 1, -1); }, false,
         "error: attempt to lock/unlock device for non-local device"},
        {"com port, other computer", [&] { return CV_SetComportNameAsync("node-remote", "COM/1", "tty0", -1); }, true,
         nullptr},
        {"com port, local", [&] { return CV_SetComportNameAsync("local", "COM/1", "tty0", -1); }, false,
         "error: attempt to set_comport_name for local device"},
        {"com port, this computer's id", [&] { return CV_SetComportNameAsync("node-local", "COM/1", "tty0", -1); },
         false, "error: attempt to set_comport_name for local device"},
        {"computer name, 255 bytes", [&] { return CV_SetComputerNameAsync("local", t255.c_str(), -1); }, true, nullptr},
        {"computer name, 256 bytes", [&] { return CV_SetComputerNameAsync("local", t256.c_str(), -1); }, false,
         "error: new computer name is too long."},
        {"computer name, empty", [&] { return CV_SetComputerNameAsync("local", "", -1); }, false, nullptr},
        {"computer name, no computer", [&] { return CV_SetComputerNameAsync("", "n", -1); }, false, nullptr},
        {"logout, no computer", [&] { return CV_LogoutComputerAsync("", -1); }, false, nullptr},
        {"login, 256-byte e-mail", [&] { return CV_LoginComputerAsync(e256.c_str(), "pw", -1); }, false,
         "error: email or password is too long."},
        {"login, 129-byte password", [&] { return CV_LoginComputerAsync("a@b.c", std::string(129, 'p').c_str(), -1); },
         false, "error: email or password is too long."},
        {"login, empty password", [&] { return CV_LoginComputerAsync("a@b.c", "", -1); }, false, nullptr},
        {"reset, empty e-mail", [&] { return CV_ResetAllComputersAsync("", "pw", -1); }, false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new mark for each row keeps the refusal line of one row from counting in the next;
        // several rows expect the same text.
        const size_t mark = LogCapture::Instance().Mark();
        const int id = row.call();
        if (row.started) {
            EXPECT_GT(id, 0);
            // A started command must also finish. Waiting for it here keeps what it logs out of
            // the next row's count.
            EXPECT_TRUE(m_harness.WaitCommandResult(id, 10).isObject());
        } else {
            EXPECT_EQ(id, 0);
        }
        // A refusal with a listed text must log it exactly once. One without, such as an empty
        // computer name, must log no "error:" line at all; a started command is not checked for
        // either.
        if (row.log) {
            EXPECT_EQ(LogCapture::Instance().Count(row.log, mark), 1u);
        } else if (!row.started) {
            EXPECT_EQ(LogCapture::Instance().Count("error:", mark), 0u);
        }
    }
}

// Takes the longest e-mail and password that pass, 255 and 128 bytes, all the way to the web
// service. ByteLimits shows that 256 and 129 are refused.
TEST_F(CApiLinked, LoginLimits)
{
    ASSERT_TRUE(m_harness.RequestLogin("hid-limits"));
    const std::string e255 = std::string(255 - 12, 'e') + "@example.com";
    const std::string p128(128, 'p');
    const int id = CV_LoginComputerAsync(e255.c_str(), p128.c_str(), -1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(m_harness.WaitCommandResult(id, 60)["result"]["error"].asString(), "OK");
    // The form is compared with the full texts, so a value cut on the way would fail even though
    // the command's result is "OK".
    const Json::Value forms = m_harness.WebForms(1);
    EXPECT_EQ(forms[0]["email"].asString(), e255);
    EXPECT_EQ(forms[0]["password"].asString(), p128);
}

TEST_F(CApiLinked, ProxySettingsOfTheService)
{
    // The service has answered "get_proxy_settings" without settings: the defaults.
    const char* text = nullptr;
    // Here 1 means success and is not a command id: the answer is in text at once, with no event
    // to wait for.
    ASSERT_EQ(CV_GetProxySettings(&text, 500), 1);
    ASSERT_NE(text, nullptr);
    Json::Value settings;
    EXPECT_TRUE(Json::Reader().parse(text, settings));
    // The line break belongs to the answer, as it does in the "[]\n" of CV_GetEvents.
    EXPECT_EQ(std::string(text).back(), '\n');
    EXPECT_EQ(settings["proxy_settings"]["enabled"].asString(), "false");
    // The interface hands the text out as const, but the block is the caller's to free.
    std::free(const_cast<char*>(text));
}

// Pulls events with no callback set, first with the queue off and then on. The order matters: the
// link must be up before the queue is switched on, and an event must be waiting before a pull of 0
// can answer.
TEST(CApiEvents, PullWithoutCallback)
{
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService());
    InitCorvantiLib();

    // The first call starts the library; with the queue off nothing waits: 0, out untouched.
    const char* untouched = "untouched";
    EXPECT_EQ(CV_GetEvents(-1, &untouched), 0);
    EXPECT_STREQ(untouched, "untouched");
    EXPECT_TRUE(control::pController->IsStarted());
    // The start waits for its first link check a moment only: the link's status must not be
    // the first event queued below.
    const auto linked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!control::pController->GetConnection() && std::chrono::steady_clock::now() < linked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop also ends when its ten seconds are over, so the link itself has to be checked.
    ASSERT_TRUE(control::pController->GetConnection());

    ASSERT_EQ(CV_EnableEventsQueue(1), 1);
    // Makes the service send its node information, which reaches the queue as the misc_info event
    // expected below.
    ASSERT_FALSE(harness.Local().SendCommand("node_info").empty());

    // Once something waits, a pull of none removes nothing and answers "[]".
    const char* text = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The event arrives some time after the command, so the pull is repeated. Until it succeeds it
    // gives no text, so the repeats leave nothing to free.
    while (CV_GetEvents(0, &text) != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Also catches the end of the ten seconds, when text is still null.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "[]\n");
    std::free(const_cast<char*>(text));

    // Clears the freed pointer, so that the null check below can pass only with a newly given
    // text.
    text = nullptr;
    // Needs no loop: the pull of 0 left the event in the queue.
    ASSERT_EQ(CV_GetEvents(-1, &text), 1);
    ASSERT_NE(text, nullptr);
    Json::Value events;
    EXPECT_TRUE(Json::Reader().parse(text, events));
    ASSERT_TRUE(events.isArray());
    // Further events may have joined the queue by now, so only the first one is fixed.
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0]["event"].asString(), "misc_info");
    std::free(const_cast<char*>(text));

    // Without an out-pointer the pull still takes the events and says so.
    ASSERT_FALSE(harness.Local().SendCommand("service_status").empty());
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int pulled = 0;
    // The result is kept in pulled because the pull that succeeds also empties the queue; asking
    // again after the loop could find nothing.
    while ((pulled = CV_GetEvents(-1, nullptr)) != 1 && std::chrono::steady_clock::now() < again)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pulled, 1);
    DeinitCorvantiLib();
}

// Checks the helpers that turn C++ results into the return values of the C interface; they work
// without a started library.
TEST(CApiHelpers, CopyResult)
{
    const char* out = nullptr;
    // A null out-pointer is refused here, while CV_GetEvents accepts one, as PullWithoutCallback
    // shows.
    EXPECT_EQ(control::copy_result(std::string("text"), nullptr), 0);
    ASSERT_EQ(control::copy_result(std::string("text"), &out), 1);
    EXPECT_STREQ(out, "text");
    std::free(const_cast<char*>(out));

    Json::Value value;
    value["a"] = 1;
    EXPECT_EQ(control::copy_result(value, nullptr), 0);
    ASSERT_EQ(control::copy_result(value, &out), 1);
    // A JSON value gets a line break at its end; the plain text above is copied as it is.
    EXPECT_STREQ(out, "{\"a\":1}\n");
    std::free(const_cast<char*>(out));

    // Only an id above 0 is passed on: -3 and 0 both become the refusal 0, and 42 stays 42.
    EXPECT_EQ(control::report_cmd_result(-3), 0);
    EXPECT_EQ(control::report_cmd_result(0), 0);
    EXPECT_EQ(control::report_cmd_result(42), 42);
    // C3 A9 is "é" in UTF-8, and text that is already UTF-8 must come through unchanged.
    EXPECT_EQ(control::cvs_to_utf8("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(control::cvs_to_ascii(""), "");
}

}
