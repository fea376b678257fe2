/*
 * Sends service commands through the simulator and checks three things: the answer that goes back,
 * the calls the owner recorded, and the state of the owner's model. A command is sent, its answer
 * is awaited by tag, and then the effects are read, since the answer follows the handler's work.
 * The owner's record keeps growing during a test, so a test that looks for calls first takes
 * owner.Count() and searches from that index. Cases in one table run on the same fixture, so what
 * one case leaves in the model is still there for the next.
 */
#include "Commands/CCommandManager.h"
#include "DllModel.h"
#include "JsonFromText.h"
#include "SimFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvanti { namespace testing {

namespace {

// An alias, not a subclass: the tests use the fixture's sim, owner and manager unchanged, and
// gtest reports them under this name.
typedef SimFixture HandlerTest;

// Builds the complete answer expected for a command. The tests compare it as a whole object, so a
// surplus member in the real answer fails them just as a missing one does.
Json::Value OkAnswer(const std::string& cmd, const std::string& tag)
{
    Json::Value answer(Json::objectValue);
    answer["cmd"] = cmd;
    answer["tag"] = tag;
    answer["err"] = "OK";
    return answer;
}

} // namespace

// Every command of the service, an unknown one too, is answered with its "cmd", its "tag" and
// "err" "OK", and reaches the owner or the model as it should.
TEST_F(HandlerTest, EveryCommandIsAnsweredAndHandled)
{
    struct Case
    {
        const char* cmd;
        const char* body;  // null: the simulator's sample body
        // Runs after the answer has been compared. The lambdas capture nothing, so they get the
        // fixture as an argument, the message that was sent, and the owner's call count from
        // before sending. A failed ASSERT inside leaves just the lambda, and the loop goes on with
        // its remaining checks.
        std::function<void(HandlerTest&, const Json::Value& sent, size_t since)> check;
    };
    const Case cases[] = {
        {"node_info", nullptr,
         [](HandlerTest& t, const Json::Value&, size_t since) {
             EXPECT_EQ(t.owner.model->GetLocalNodeId(), "node-local");
             OwnerCall misc;
             ASSERT_TRUE(t.owner.WaitForCall("SetMiscInfo", 5.0, &misc, since));
             EXPECT_EQ(misc.value, JsonFromText(R"({"email":"user@example.com","server":"3.0.1"})"));
             // A second effect of the command: the device list is requested from the service,
             // which shows as a message received by the simulator.
             EXPECT_TRUE(t.Received("get_local_list_dev").isObject());
         }},
        {"service_status", nullptr,
         [](HandlerTest& t, const Json::Value&, size_t) {
             EXPECT_EQ(t.owner.model->GetStatusAsJsonValue()["server"], "connected");
         }},
        {"request_login", nullptr,
         [](HandlerTest& t, const Json::Value& sent, size_t since) {
             OwnerCall login;
             ASSERT_TRUE(t.owner.WaitForCall("OnRequestLogin", 5.0, &login, since));
             // The owner gets the whole message here, whereas "banner" hands on one member and
             // "connection_status" a converted body.
             EXPECT_EQ(login.value, sent);
         }},
        {"required_software_upgrade", nullptr,
         [](HandlerTest& t, const Json::Value&, size_t) { EXPECT_TRUE(t.owner.WaitForCall("OnRequiredSoftwareUpgrade", 5.0)); }},
        {"notify_list_devs", nullptr,
         [](HandlerTest& t, const Json::Value&, size_t) {
             const Json::Value tree = t.owner.model->GetNodeTreeAsJsonValue("node-remote");
             EXPECT_EQ(tree["comp_name"], "remote-host");
             EXPECT_EQ(tree["devices"][0]["id_device"], "dev-1");
         }},
        {"banner", nullptr,
         [](HandlerTest& t, const Json::Value& sent, size_t since) {
             OwnerCall banners;
             ASSERT_TRUE(t.owner.WaitForCall("AddBanners", 5.0, &banners, since));
             // Just the content of "x_banners" is passed on, without the message around it.
             EXPECT_EQ(banners.value, sent["x_banners"]);
         }},
        {"connection_status", nullptr,
         [](HandlerTest& t, const Json::Value&, size_t since) {
             OwnerCall status;
             ASSERT_TRUE(t.owner.WaitForCall("SetConnectionStatus", 5.0, &status, since));
             // The expected body is in the application's form: the automatic connection flag is
             // the string "true", not a JSON boolean, and the state has the application's name
             // "done".
             EXPECT_EQ(status.value, JsonFromText(R"({"id_connection":"cid-1","id_comp":"node-remote","id_device":"dev-1",
                 "status":"done","service_auto_connect":"true","stats":{"kbytes_in":10,"kbytes_out":20}})"));
         }},
        {"chat_msg", nullptr,
         [](HandlerTest& t, const Json::Value& sent, size_t since) {
             OwnerCall chat;
             ASSERT_TRUE(t.owner.WaitForCall("ChatNotifyMessage", 5.0, &chat, since));
             EXPECT_EQ(chat.value, sent);
         }},
        {"chat_status", nullptr,
         [](HandlerTest& t, const Json::Value& sent, size_t since) {
             OwnerCall chat;
             ASSERT_TRUE(t.owner.WaitForCall("ChatNotifyStatus", 5.0, &chat, since));
             EXPECT_EQ(chat.value, sent);
         }},
        {"future_command", nullptr, [](HandlerTest&, const Json::Value&, size_t) {}},
        {"", R"({"x":1})", [](HandlerTest&, const Json::Value&, size_t) {}},
        // Members of the wrong type are read as missing, and the service still gets its "OK".
        {"node_info", R"({"nid":["x"],"name":{"a":1},"nodes":"all","email":{},"server":5})",
         [](HandlerTest& t, const Json::Value&, size_t since) {
             // As without "nid": the node id of the first case stays.
             EXPECT_EQ(t.owner.model->GetLocalNodeId(), "node-local");
             // The array given as "nid" must not get into the tags as its JSON text. The two node
             // ids part here: the model keeps "node-local", while the one used for tags becomes
             // empty, as the next check shows.
             EXPECT_EQ(t.manager->GetTagPrefix().find('['), std::string::npos) << t.manager->GetTagPrefix();
             EXPECT_TRUE(IsTagOf(t.manager->NextTag(), ""));
             OwnerCall misc;
             ASSERT_TRUE(t.owner.WaitForCall("SetMiscInfo", 5.0, &misc, since));
             // A number is still usable as text, so 5 becomes "5", but the object given as "email"
             // becomes an empty string. Both members are present in either case.
             EXPECT_EQ(misc.value, JsonFromText(R"({"email":"","server":"5"})"));
         }},
        {"node_info", R"({"nid":"node-9","email":[],"server":null})",
         [](HandlerTest& t, const Json::Value&, size_t since) {
             // One valid member is enough to be used: "nid" replaces the earlier node id although
             // "email" and "server" are unusable.
             EXPECT_EQ(t.owner.model->GetLocalNodeId(), "node-9");
             OwnerCall misc;
             ASSERT_TRUE(t.owner.WaitForCall("SetMiscInfo", 5.0, &misc, since));
             EXPECT_EQ(misc.value, JsonFromText(R"({"email":"","server":""})"));
         }},
        {"service_status", R"({"status":"up"})", [](HandlerTest&, const Json::Value&, size_t) {}},
        {"notify_list_devs", R"({"nid":"node-3","devs":[1,2],"eip":"x"})",
         [](HandlerTest& t, const Json::Value&, size_t) {
             // "devs" is an array instead of an object keyed by device id, yet the node itself is
             // still entered in the model under its id.
             EXPECT_EQ(t.owner.model->GetNodeTreeAsJsonValue("node-3")["id_comp"], "node-3");
         }},
        {"connection_status", R"({"stats":3,"status":{},"auto_connect":[]})",
         [](HandlerTest& t, const Json::Value&, size_t since) {
             OwnerCall status;
             ASSERT_TRUE(t.owner.WaitForCall("SetConnectionStatus", 5.0, &status, since));
             // The unusable "stats" and "status" are left out, but "auto_connect" is present, so
             // it is converted: anything that does not count as true gives "false".
             EXPECT_EQ(status.value, JsonFromText(R"({"service_auto_connect":"false"})"));
         }},
        {"banner", R"({"x_banners":"none"})",
         [](HandlerTest& t, const Json::Value&, size_t since) {
             OwnerCall banners;
             ASSERT_TRUE(t.owner.WaitForCall("AddBanners", 5.0, &banners, since));
             // The owner is called even when "x_banners" is not usable, and then receives null
             // rather than the text "none".
             EXPECT_TRUE(banners.value.isNull());
         }},
    };

    // The order of the table matters: the later "node_info" case without a usable "nid" expects
    // the node id that the first case stored.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.cmd) + (c.body ? std::string(" ") + c.body : std::string()));
        // Must be taken before the command is sent. Taken later, it could skip the calls this
        // command causes, and without it a call from an earlier case with the same command would
        // satisfy the wait.
        const size_t since = owner.Count();
        Json::Value request(Json::objectValue);
        request["cmd"] = c.cmd;
        if (c.body)
            request["fields"] = JsonFromText(c.body);
        const Json::Value reply = sim.Call("send_command", request);
        // Without a successful send there is no tag to wait for, so the whole test stops here.
        ASSERT_TRUE(reply["ok"].asBool());
        const std::string tag = reply["tag"].asString();
        EXPECT_EQ(AnswerTo(tag), OkAnswer(c.cmd, tag));
        // The answer goes out after the handler's work, so its effects are in place now.
        c.check(*this, reply["message"], since);
        // A command is command traffic, then any traffic; an answer to a request that a
        // handler sent may come in between the cases.
        ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 1; }, 5.0,
                                  nullptr, since));
        // The wait above ends at the call with id 1, but the call with id 0 comes after it.
        // Flushing before the list is copied keeps the check from running ahead of that second
        // call.
        owner.Flush();
        // Collects the ids of this case's "talking" calls in order. A list such as 2, 1, 0 passes,
        // because 1 occurs once and is directly followed by 0; 1, 2, 0 fails.
        std::vector<int> kinds;
        const auto calls = owner.Calls();
        for (size_t i = since; i < calls.size(); ++i)
            if (calls[i].what == "talking")
                kinds.push_back(calls[i].id);
        const auto command = std::find(kinds.begin(), kinds.end(), 1);
        ASSERT_NE(command, kinds.end());
        // Guards the next line, which reads the element after the one found.
        ASSERT_NE(command + 1, kinds.end());
        EXPECT_EQ(*(command + 1), 0);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 1), 1);
    }
}

// Only a present and valid certificate lets "service_status" speak about this computer's state.
TEST_F(HandlerTest, ServiceStatusIsGatedByTheCertificate)
{
    // One message and the three model members expected after it. The drivers are judged apart from
    // the certificate: in the first case it is not valid, yet "usb" becomes "error" and "serial"
    // becomes "OK" from the message.
    struct Case
    {
        const char* status;
        const char* server;  // the model's "server" afterwards
        const char* usb;
        const char* serial;
    };
    // "connected" needs all four of crt_exists, crt_valid, connected and logged. The fourth case
    // shows that 1 and "true" count as true there, and that a missing "usb" object gives "error"
    // for both drivers. It is the one case that ends connected, so the fifth, coming after it,
    // also proves that the state is taken back.
    const Case cases[] = {
        {R"({"ssl":{"crt_exists":true,"crt_valid":false},"server":{"connected":true,"logged":true},
             "usb":{"driver_usb_ok":false,"driver_serial_ok":true}})",
         "disconnected", "error", "OK"},
        {R"({"ssl":{"crt_exists":false,"crt_valid":true},"server":{"connected":true,"logged":true},
             "usb":{"driver_usb_ok":true,"driver_serial_ok":true}})",
         "disconnected", "OK", "OK"},
        {R"({"ssl":{"crt_exists":true,"crt_valid":true},"server":{"connected":true,"logged":false},
             "usb":{"driver_usb_ok":true}})",
         "disconnected", "OK", "error"},
        {R"({"ssl":{"crt_exists":1,"crt_valid":"true"},"server":{"connected":true,"logged":true}})", "connected",
         "error", "error"},
        {R"({"ssl":{"crt_exists":true,"crt_valid":true},"server":{"connected":false,"logged":true},
             "usb":{"driver_usb_ok":true,"driver_serial_ok":true}})",
         "disconnected", "OK", "OK"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        Json::Value body(Json::objectValue);
        body["status"] = JsonFromText(c.status);
        const std::string tag = SendServiceCommand("service_status", body);
        ASSERT_EQ(AnswerTo(tag), OkAnswer("service_status", tag));
        const Json::Value status = owner.model->GetStatusAsJsonValue();
        EXPECT_EQ(status["server"], c.server);
        EXPECT_EQ(status["usb_driver"], c.usb);
        EXPECT_EQ(status["serial_driver"], c.serial);
    }
}

// Two states are renamed, "shared" to "done" and "deleted" to "aborted", and three pass unchanged.
// Names are matched by exact case, so "Shared" is as unknown as "lost". An unknown state does not
// suppress the call to the owner; it just arrives without "status".
TEST_F(HandlerTest, ConnectionStatusMapsTheServicesStates)
{
    struct Case
    {
        const char* status;
        const char* expected;  // null: left out
    };
    const Case cases[] = {
        {"connecting", "connecting"}, {"sharing", "sharing"},         {"shared", "done"},
        {"disconnecting", "disconnecting"}, {"deleted", "aborted"}, {"Shared", nullptr},
        {"lost", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        Json::Value body(Json::objectValue);
        body["id_connection"] = "cid-1";
        body["status"] = c.status;
        const size_t since = owner.Count();
        const std::string tag = SendServiceCommand("connection_status", body);
        ASSERT_EQ(AnswerTo(tag), OkAnswer("connection_status", tag));
        OwnerCall call;
        ASSERT_TRUE(owner.WaitForCall("SetConnectionStatus", 5.0, &call, since));
        // Starts with the id alone, so for "lost" the whole expected body is
        // {"id_connection":"cid-1"}: members absent from the message are not filled in with
        // defaults.
        Json::Value expected(Json::objectValue);
        expected["id_connection"] = "cid-1";
        if (c.expected)
            expected["status"] = c.expected;
        EXPECT_EQ(call.value, expected);
    }
}

// For this computer only the address flag is taken and the list is asked for; another
// computer's tree goes to the model.
TEST_F(HandlerTest, NotifyListDevsOwnNodeVersusAnotherNode)
{
    // Makes "node-local" this computer's id before the message arrives, so that its "nid" is
    // recognised as the own node.
    owner.model->SetLocalNodeInfo("node-local", "");
    owner.model->SetLocalTree(JsonFromText(R"({"id_comp":"node-local","comp_name":"desk","devices":[]})"));
    Json::Value listAnswer(Json::objectValue);
    // The list's answer agrees with the tree set above. A name "renamed" or a device "dev-9" in
    // the local tree could therefore come from nowhere but the notification.
    listAnswer["fields"] = JsonFromText(R"({"nid":"node-local","name":"desk"})");
    ASSERT_TRUE(sim.Script("get_local_list_dev", listAnswer));

    // The simulator's records and the owner's calls are counted separately, so each needs its own
    // starting index.
    const int since = sim.RecordCount();
    const size_t calls = owner.Count();
    Json::Value own = JsonFromText(R"({"nid":"node-local","name":"renamed","eip":true,
                                "devs":{"dev-9":{"st":"onl","info":{"name":"Disk","kind":"usb"}}}})");
    const std::string tag = SendServiceCommand("notify_list_devs", own);
    ASSERT_EQ(AnswerTo(tag), OkAnswer("notify_list_devs", tag));
    // The rest of the tree comes with the list's answer, not from this message.
    EXPECT_TRUE(Received("get_local_list_dev", since).isObject());
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2; }, 5.0,
                              nullptr, calls));
    owner.Flush();
    const Json::Value local = owner.model->GetNodeTreeAsJsonValue("node-local");
    // The scripted list answer has no "eip", so this value can come just from the notification,
    // where true is stored as "confirmed".
    EXPECT_EQ(local["external_ip"], "confirmed");
    EXPECT_EQ(local["comp_name"], "desk");
    EXPECT_EQ(local["devices"], Json::Value(Json::arrayValue));
    EXPECT_TRUE(owner.model->GetNodeTreeAsJsonValue("node-local").isMember("local"));

    // The same message with nothing but the id changed, so any difference in handling is due to
    // the id.
    Json::Value other = own;
    other["nid"] = "node-other";
    // Counted after the own node's list request has arrived, so that request is already included
    // and the final comparison shows whether the second message caused another.
    const int before = CountRequests("get_local_list_dev");
    const std::string otherTag = SendServiceCommand("notify_list_devs", other);
    ASSERT_EQ(AnswerTo(otherTag), OkAnswer("notify_list_devs", otherTag));
    const Json::Value remote = owner.model->GetNodeTreeAsJsonValue("node-other");
    EXPECT_EQ(remote["comp_name"], "renamed");
    ASSERT_EQ(remote["devices"].size(), 1u);
    EXPECT_EQ(remote["devices"][0]["id_device"], "dev-9");
    EXPECT_EQ(CountRequests("get_local_list_dev"), before);
}

// The bodies run in order and the one without "nid" must stay last, because the prefix is checked
// after the loop. In "gui--" the node id would stand between the two dashes, so their being
// adjacent shows that it is empty. Just the first five characters are compared, as more may
// follow.
TEST_F(HandlerTest, NodeInfoWithoutNidEmptiesTheNodeIdOfTheTags)
{
    // A list of nodes or not, with an id or not: each is answered.
    for (const char* body : {R"({"nid":"n-1","nodes":["n-1","n-2"]})", R"({"nid":"n-2","nodes":{"n-1":1}})",
                             R"({"name":"no id"})"})
    {
        SCOPED_TRACE(body);
        const std::string tag = SendServiceCommand("node_info", JsonFromText(body));
        ASSERT_EQ(AnswerTo(tag), OkAnswer("node_info", tag));
    }
    // Without "nid" the node id is empty again, and so is the one in the tags.
    EXPECT_EQ(manager->GetTagPrefix().compare(0, 5, "gui--"), 0) << manager->GetTagPrefix();
}

} }
