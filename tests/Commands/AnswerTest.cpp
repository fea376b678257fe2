/*
 * Checks what the command manager makes of each answer, refusal or silence of the local service. A
 * test first scripts the simulator's behaviour for a command name, then sends the command over the
 * fixture's connection and waits for the call that the outcome causes on the recording owner, or
 * for its effect on the model. Outcomes arrive asynchronously, so the script must be in place
 * before the send, and a test that expects something not to happen flushes the owner before it
 * looks.
 */
#include "Commands/CCommandManager.h"
#include "Commands/Outgoing/CGetLocalListDevCommand.h"
#include "DllModel.h"
#include "JSON/ValueText.h"
#include "JsonFromText.h"
#include "SimFixture.h"
#include "ConnectParameters.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvanti { namespace testing {

namespace {

// An alias is enough: the tests get their own suite name while using the shared fixture's sim,
// manager, connection and owner unchanged.
typedef SimFixture AnswerTest;

// Builds the behaviour handed to sim.Script: the "err" of the answer, its further fields and the
// mode. The mode "never" keeps the simulator silent, which the time-out tests need.
Json::Value Script(const std::string& err, const Json::Value& fields = Json::Value(Json::objectValue),
                   const std::string& mode = "answer")
{
    Json::Value behaviour(Json::objectValue);
    behaviour["mode"] = mode;
    behaviour["err"] = err;
    behaviour["fields"] = fields;
    return behaviour;
}

// The first call of the kind for the command id.
bool WaitForOutcome(TestOwner& owner, const std::string& what, int id, OwnerCall* found)
{
    // Both kind and id must match, because the owner records the calls of all commands in one
    // list. Gives false when nothing fitting came within 5 seconds.
    return owner.WaitFor([&](const OwnerCall& call) { return call.what == what && call.id == id; }, 5.0, found);
}

} // namespace

// The answer, in the application's vocabulary, becomes the command's result whatever its "err".
TEST_F(AnswerTest, CommonAnswerBecomesTheResult)
{
    struct Case
    {
        const char* cmd;
        const char* err;
        const char* fields;
        // Hides the different parameter lists of the send methods; the last int is the command id
        // by which the outcome is found again.
        std::function<void(control::CCommandManager&, const std::shared_ptr<JSON::Connection>&, int)> send;
        // The expected names differ from the answer's: "invid" becomes "id_invite", "cid" becomes
        // "id_connection" and "nid" becomes "id_comp". A field without a counterpart, like
        // "extra", is dropped, and an error answer keeps its ids.
        const char* expected;  // without "tag"
    };
    typedef control::CCommandManager M;
    typedef std::shared_ptr<JSON::Connection> C;
    const Case cases[] = {
        {"invite_add", "OK", R"({"invid":"inv-9"})",
         [](M& m, const C& c, int id) { m.SendCommand_AddInvite(c, "n", "d", "e@example.com", -1, id); },
         R"({"command":"invite_add","error":"OK","id_invite":"inv-9"})"},
        {"connect_remote_dev", "DEVICE_BUSY", R"({"cid":"cid-7","nid":"node-remote","extra":1})",
         [](M& m, const C& c, int id) {
             m.SendCommand_Connect(c, ConnectParameters::Create("d", "s", "c", "lz4", "crypt_ssl", ""), -1, id);
         },
         R"({"command":"connect_remote_dev","error":"DEVICE_BUSY","id_connection":"cid-7","id_comp":"node-remote"})"},
        {"disconnect_remote_dev", "OK", "{}", [](M& m, const C& c, int id) { m.SendCommand_Disconnect(c, "cid", -1, id); },
         R"({"command":"disconnect_remote_dev","error":"OK"})"},
        {"set_access_device", "ACCESS_DENIED", "{}",
         [](M& m, const C& c, int id) { m.SendCommand_LockDevice(c, "d", true, -1, id); },
         R"({"command":"set_access_device","error":"ACCESS_DENIED"})"},
        {"set_proxy_settings", "OK", "{}",
         [](M& m, const C& c, int id) { m.SendCommand_SetProxySettings(c, nullptr, -1, id); },
         R"({"command":"set_proxy_settings","error":"OK"})"},
        {"node_logout", "OK", R"({"nid":"a,b"})",
         [](M& m, const C& c, int id) { m.SendCommand_DeleteNode(c, "a,b", -1, id); },
         R"({"command":"node_logout","error":"OK","id_comp":"a,b"})"},
    };
    // The six cases use the ids 101 to 106, so the result of an earlier case cannot be taken for
    // the current one.
    int id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cmd);
        ASSERT_TRUE(sim.Script(c.cmd, Script(c.err, JsonFromText(c.fields))));
        c.send(*manager, connection, ++id);
        OwnerCall result;
        ASSERT_TRUE(WaitForOutcome(owner, "SetCmdResult", id, &result));
        EXPECT_TRUE(IsTagOf(result.value["tag"].asString(), ""));
        // The tag is checked by itself and taken out of a copy. The rest is then compared as a
        // whole, so an unexpected member fails the case too.
        Json::Value withoutTag = result.value;
        withoutTag.removeMember("tag");
        EXPECT_EQ(withoutTag, JsonFromText(c.expected)) << JSON::AnyValueText(result.value);
    }
}

TEST_F(AnswerTest, TimeOutBecomesTheCommandsTimeout)
{
    ASSERT_TRUE(sim.Script("invite_del", Script("OK", Json::Value(Json::objectValue), "never")));
    // The time-out of 20 is short against the 5 seconds that WaitForOutcome allows.
    ASSERT_TRUE(manager->SendCommand_DelInvite(connection, "inv-1", 20, 42));
    OwnerCall timeout;
    ASSERT_TRUE(WaitForOutcome(owner, "SetCmdTimeout", 42, &timeout));
    // Lets pending work finish first; otherwise a result arriving late would escape the check
    // below.
    owner.Flush();
    EXPECT_TRUE(owner.CallsOf("SetCmdResult").empty());
}

TEST_F(AnswerTest, AbandonedRequestsEndAsTimeouts)
{
    ASSERT_TRUE(sim.Script("*", Script("OK", Json::Value(Json::objectValue), "never")));
    // The simulator stays silent, so no answer can end these two requests, sent with the time-outs
    // 0 and -1.
    ASSERT_TRUE(manager->SendCommand_AcceptInvite(connection, "inv-1", 0, 7));
    ASSERT_TRUE(manager->SendCommand_SetComputerName(connection, "n", "x", -1, 8));
    manager->ClearAllWaitingCommands();
    std::vector<int> ids;
    // There is no waiting here: the time-outs have to be reported by the time
    // ClearAllWaitingCommands returns.
    for (const OwnerCall& call : owner.CallsOf("SetCmdTimeout"))
        ids.push_back(call.id);
    // The order of the reports does not matter, but each id must come exactly once: a duplicate
    // would make the lists differ.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{7, 8}));
}

TEST_F(AnswerTest, DeviceDescriptionAsksForTheListOnlyAfterSuccess)
{
    ASSERT_TRUE(sim.Script("set_dev_name", Script("DEVICE_NOT_FOUND")));
    ASSERT_TRUE(manager->SendCommand_SetDeviceDescription(connection, "dev-1", "disk", -1, 1));
    OwnerCall result;
    ASSERT_TRUE(WaitForOutcome(owner, "SetCmdResult", 1, &result));
    EXPECT_EQ(result.value["error"], "DEVICE_NOT_FOUND");
    // A wrongly sent list request would follow the result, so the count is taken only after the
    // flush.
    owner.Flush();
    EXPECT_EQ(CountRequests("get_local_list_dev"), 0);

    ASSERT_TRUE(sim.Script("set_dev_name", Script("OK")));
    // A new id keeps the wait below from finding the refused command's result again.
    ASSERT_TRUE(manager->SendCommand_SetDeviceDescription(connection, "dev-1", "disk", -1, 2));
    ASSERT_TRUE(WaitForOutcome(owner, "SetCmdResult", 2, &result));
    EXPECT_TRUE(Received("get_local_list_dev").isObject());
}

TEST_F(AnswerTest, ComputerNameGoesIntoTheModelAfterSuccess)
{
    // This computer with its first tree.
    owner.model->SetLocalNodeInfo("node-local", "");
    // The tree carries the node id set just before, and its name "old" differs from every expected
    // one, so the first case proves a real change.
    owner.model->SetLocalTree(JsonFromText(R"({"id_comp":"node-local","comp_name":"old","devices":[]})"));

    struct Case
    {
        const char* err;
        const char* fields;
        const char* requested;
        const char* stored;
    };
    // The cases build on each other and must stay in this order: the third expects the name stored
    // by the second, since its own answer is an error.
    const Case cases[] = {
        {"OK", "{}", "Desk", "Desk"},                              // no "name": the requested one
        {"OK", R"j({"name":"Desk (2)"})j", "Desk", "Desk (2)"},      // the service's own
        {"NAME_TAKEN", R"({"name":"other"})", "Other", "Desk (2)"},  // an error changes nothing
    };
    int id = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(sim.Script("node_set_name", Script(c.err, JsonFromText(c.fields))));
        ASSERT_TRUE(manager->SendCommand_SetComputerName(connection, "node-local", c.requested, -1, ++id));
        OwnerCall result;
        ASSERT_TRUE(WaitForOutcome(owner, "SetCmdResult", id, &result));
        // The name is stored after the result is reported, in the same step on the loop.
        owner.Flush();
        EXPECT_EQ(result.value["error"], c.err);
        EXPECT_EQ(owner.model->GetNodeTreeAsJsonValue("node-local")["comp_name"], c.stored);
    }
}

TEST_F(AnswerTest, DeviceListAnswerFillsThisComputersTree)
{
    ASSERT_TRUE(sim.Script("get_local_list_dev",
                           Script("OK", JsonFromText(R"({"nid":"node-local","name":"desk","st":"onl","eip":true,
                               "devs":{"dev-1":{"st":"lok","info":{"name":"Disk","kind":"usb"}}}})"))));
    // This send takes no command id, so there is no result to wait for by id. The "talking" call
    // shows that the answer was handled, and the model is read right after it.
    manager->SendCommand_GetLocalListDev(connection);
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2; }, 5.0));
    // No node id was set in this test, so it can only have come from the answer's "nid".
    EXPECT_EQ(owner.model->GetLocalNodeId(), "node-local");
    const Json::Value tree = owner.model->GetNodeTreeAsJsonValue("node-local");
    EXPECT_EQ(tree["comp_name"], "desk");
    // The "devs" object, keyed by device id, becomes an array whose entries carry the key as
    // "id_device"; the state "lok" becomes "locked": true.
    ASSERT_EQ(tree["devices"].size(), 1u);
    EXPECT_EQ(tree["devices"][0]["id_device"], "dev-1");
    EXPECT_EQ(tree["devices"][0]["locked"], true);
}

// An error answer holds no tree: it must not replace this computer's devices with none.
TEST_F(AnswerTest, DeviceListErrorAnswerKeepsTheTree)
{
    owner.model->SetLocalNodeInfo("node-local", "");
    const Json::Value tree = JsonFromText(R"({"id_comp":"node-local","comp_name":"desk",
                                       "devices":[{"id_device":"dev-1","access":"allow"}]})");
    owner.model->SetLocalTree(tree);
    // Taken from the model and not from the text above, so both sides of the comparison have the
    // form in which the model gives out its tree.
    const Json::Value before = owner.model->GetNodeTreeAsJsonValue("node-local");

    ASSERT_TRUE(sim.Script("get_local_list_dev", Script("ERROR")));
    manager->SendCommand_GetLocalListDev(connection);
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2; }, 5.0));
    EXPECT_EQ(owner.model->GetNodeTreeAsJsonValue("node-local"), before);
}

TEST_F(AnswerTest, DeviceListTimeoutReportsAnswersSilentUntilTheNextAnswer)
{
    ASSERT_TRUE(sim.Script("get_local_list_dev", Script("OK", Json::Value(Json::objectValue), "never")));
    // The command is built by hand because SendCommand_GetLocalListDev offers no way to pass a
    // short time-out.
    auto request = boost::make_shared<control::CGetLocalListDevCommand>(manager.get());
    ASSERT_TRUE(manager->SendCommand(connection, request, 20));
    OwnerCall silent;
    // The wait does not ask for a flag value, so the first "talking" call of all must already be
    // the one that reports silence.
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking"; }, 5.0, &silent));
    EXPECT_EQ(silent.id, 2);
    EXPECT_FALSE(silent.flag);

    // An answer to a quite different command is enough to turn the flag back to true.
    ASSERT_TRUE(manager->SendCommand_DelInvite(connection, "inv-1", -1, 3));
    OwnerCall talking;
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.flag; }, 5.0, &talking));
    EXPECT_EQ(talking.id, 2);
}

TEST_F(AnswerTest, ProxySettingsAnswerGoesToTheControllerInTheApplicationsForm)
{
    struct Case
    {
        const char* fields;
        const char* expected;
    };
    // The switches may come as booleans, numbers or strings and leave as "true" or "false": true,
    // 1 and "true" count as on, "TRUE" does not. A type is matched exactly, so "ftp" and "SOCKS5"
    // are left out. A member missing from the answer stays missing, and a section that is not an
    // object gives nothing.
    const Case cases[] = {
        {R"({"settings":{"enabled":true,"host":"p.example","port":"3128","type":"http","dns":false},
             "auth":{"enabled":false,"user":"u","passwd":"pw"}})",
         R"({"proxy_settings":{"enabled":"true","proxy_host":"p.example","proxy_port":"3128","proxy_type":"http",
             "proxy_dns":"false"},"proxy_auth":{"enabled":"false","proxy_user":"u","proxy_passwd":"pw"}})"},
        {R"({"settings":{"enabled":"true","type":"ftp"}})", R"({"proxy_settings":{"enabled":"true"}})"},
        {R"({"settings":{"enabled":1,"type":"none","dns":"true"}})",
         R"({"proxy_settings":{"enabled":"true","proxy_type":"none","proxy_dns":"true"}})"},
        {R"({"settings":{"enabled":"TRUE","type":"SOCKS5"}})", R"({"proxy_settings":{"enabled":"false"}})"},
        {R"({"auth":{"enabled":"true"}})", R"({"proxy_auth":{"enabled":"true"}})"},
        {"{}", "{}"},
        {R"({"settings":"socks5","auth":[1]})", "{}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields);
        ASSERT_TRUE(sim.Script("get_proxy_settings", Script("OK", JsonFromText(c.fields))));
        // These answers carry no command id. Counting the calls before the send makes the wait
        // skip the answers of earlier cases.
        const size_t since = owner.Count();
        ASSERT_TRUE(manager->SendCommand_GetProxySettings(connection, -1));
        OwnerCall answer;
        ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "OnProxySettingsAnswer"; }, 5.0,
                                  &answer, since));
        EXPECT_EQ(answer.value, JsonFromText(c.expected)) << JSON::AnyValueText(answer.value);
    }
}

// An error answer holds no settings: the controller's record must not be reset to defaults,
// but the controller hears that the answer came.
TEST_F(AnswerTest, ProxySettingsErrorAnswerIsNotTakenAsSettings)
{
    ASSERT_TRUE(sim.Script("get_proxy_settings", Script("ERROR")));
    ASSERT_TRUE(manager->SendCommand_GetProxySettings(connection, -1));
    ASSERT_TRUE(owner.WaitForCall("OnProxySettingsRefused", 5.0));
    // A wrong settings call, or a second refusal, coming just behind the first must be recorded
    // before the counts are taken.
    owner.Flush();
    EXPECT_TRUE(owner.CallsOf("OnProxySettingsAnswer").empty());
    EXPECT_EQ(owner.CallsOf("OnProxySettingsRefused").size(), 1u);
}

TEST_F(AnswerTest, CertificateOutcomeGoesToItsCallbacks)
{
    // The callbacks run outside the test's own thread, so both vectors are touched only under this
    // lock.
    std::mutex lock;
    std::vector<std::pair<int, Json::Value>> answers;
    std::vector<int> timeouts;
    auto onAnswer = [&](int id, const Json::Value& answer) {
        std::lock_guard<std::mutex> guard(lock);
        answers.emplace_back(id, answer);
    };
    auto onTimeout = [&](int id) {
        std::lock_guard<std::mutex> guard(lock);
        timeouts.push_back(id);
    };

    // An error is still an answer: it must reach onAnswer with its error text, not onTimeout.
    ASSERT_TRUE(sim.Script("set_certificate", Script("BAD_CERTIFICATE")));
    ASSERT_TRUE(manager->SendCommand_SetCertificate(connection, "u@example.com", "PEM", -1, 5, onAnswer, onTimeout));
    // The first command has to be fully handled before the simulator is scripted anew for the same
    // command name.
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2; }, 5.0));
    owner.Flush();

    ASSERT_TRUE(sim.Script("set_certificate", Script("OK", Json::Value(Json::objectValue), "never")));
    ASSERT_TRUE(manager->SendCommand_SetCertificate(connection, "u@example.com", "PEM", 20, 6, onAnswer, onTimeout));
    // The owner does not record this time-out, so the test polls its own vector, for 5 seconds at
    // most. The steady clock keeps that limit when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        {
            // The inner block releases the lock before the sleep; held through it, the lock would
            // keep onTimeout from storing its id.
            std::lock_guard<std::mutex> guard(lock);
            if (!timeouts.empty() || std::chrono::steady_clock::now() > deadline)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> guard(lock);
    // Exactly one answer and one time-out: command 5 must not time out as well, nor command 6 be
    // answered.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, 5);
    EXPECT_EQ(answers[0].second["error"], "BAD_CERTIFICATE");
    EXPECT_EQ(answers[0].second["command"], "set_certificate");
    EXPECT_EQ(timeouts, std::vector<int>{6});
    // The login sequence's outcome goes only to its callbacks.
    EXPECT_TRUE(owner.CallsOf("SetCmdResult").empty());
    EXPECT_TRUE(owner.CallsOf("SetCmdTimeout").empty());
}

} }
