// The events' names, ids and bodies, read when they are pulled.

#include "ControllerFixture.h"

#include "Events/CDllEventBanner.h"
#include "Events/CDllEventCommand.h"
#include "Events/CDllEventComputer.h"
#include "Events/CDllEventConnectionStatus.h"
#include "Events/CDllEventLogin.h"
#include "Events/CDllEventMiscInfo.h"
#include "Events/CDllEventStatus.h"
#include "Events/IDllChatEvent.h"
#include "JSON/ValueText.h"
#include "JsonFromText.h"

namespace corvanti { namespace testing {

using namespace control;

namespace {

using EventCatalogue = QueuedEventsFixture;

}

// An event with the name and id it must report. A null id stands for events numbered by a counter,
// where only a positive number can be expected.
struct NameCase
{
    std::shared_ptr<IDllEvent> event;
    const char* name;
    const char* id;  // nullptr: a counter
};

// Events about one subject carry its id: the computer, the command number as text, or the "tag" of
// a connection status. Login, status and misc info have an empty id.
TEST_F(EventCatalogue, NamesAndIds)
{
    const NameCase cases[] = {
        { std::make_shared<CDllEventLogin>(), "login_required", "" },
        { std::make_shared<CDllEventStatus>(), "status_changed", "" },
        { std::make_shared<CDllEventMiscInfo>(), "misc_info", "" },
        { std::make_shared<CDllEventComputer>("node-7"), "computer_changed", "node-7" },
        { std::make_shared<CDllEventCommand>(42), "command_result", "42" },
        { std::make_shared<CDllEventConnectionStatus>(JsonFromText(R"({"tag": "t-1", "status": "done"})")), "connection_status", "t-1" },
        { std::make_shared<CDllEventBanner>(JsonFromText(R"({"partial": true})")), "banner", nullptr },
        { std::make_shared<IDllChatEvent>("chat_status", JsonFromText("{}")), "chat_status", nullptr },
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(c.event->GetEvent(), c.name);
        if (c.id)
            EXPECT_EQ(c.event->GetId(), c.id) << c.name;
        else
            EXPECT_GT(std::stoll(c.event->GetId()), 0) << c.name;
    }
}

// Two statuses of the same connection both stay in the queue, in order, so "connecting" isn't lost
// when "done" follows. The chat bodies come out without "cmd", "tag" and "err".
TEST_F(EventCatalogue, JsonAndChatEventsNeverReplaceOneAnother)
{
    const Json::Value body = JsonFromText(R"({"id_connection": "c-1", "status": "connecting"})");
    controller->SetConnectionStatus(body);
    Json::Value second = body;
    second["status"] = "done";
    controller->SetConnectionStatus(second);
    controller->ChatNotifyMessage(JsonFromText(R"({"cmd": "chat_msg", "tag": "svc-1", "err": "x", "text": "one"})"));
    controller->ChatNotifyMessage(JsonFromText(R"({"cmd": "chat_msg", "tag": "svc-2", "text": "two"})"));
    const Json::Value pulled = PullAll();
    ASSERT_EQ(pulled.size(), 4u);
    EXPECT_EQ(pulled[0], JsonFromText(R"({"event": "connection_status", "id_connection": "c-1", "status": "connecting"})"));
    EXPECT_EQ(pulled[1]["status"], "done");
    EXPECT_EQ(pulled[2], JsonFromText(R"({"event": "chat_message", "text": "one"})"));
    EXPECT_EQ(pulled[3], JsonFromText(R"({"event": "chat_message", "text": "two"})"));
}

// The name the event was created with wins over an "event" member in the body. Otherwise a chat
// message could reach the host as "status_changed". The "cmd" and "command" members are dropped as
// well.
TEST_F(EventCatalogue, BodiesNeverRenameTheEvent)
{
    controller->ChatNotifyStatus(JsonFromText(R"({"cmd": "chat_status", "event": "status_changed", "who": "x"})"));
    controller->SetConnectionStatus(JsonFromText(R"({"command": "connection_status", "event": "login_required"})"));
    const Json::Value pulled = PullAll();
    ASSERT_EQ(pulled.size(), 2u);
    EXPECT_EQ(pulled[0], JsonFromText(R"({"event": "chat_status", "who": "x"})"));
    EXPECT_EQ(pulled[1], JsonFromText(R"({"event": "connection_status"})"));
}

// An empty argument means "not reported" and leaves the stored value alone. The second call
// therefore replaces the email but keeps version 3.1, and both calls end up in one event. Two
// empty arguments make no event, and a pull with nothing waiting gives an empty text, not "[]".
TEST_F(EventCatalogue, MiscInfoKeepsWhatIsNotReported)
{
    controller->SetMiscInfo("", "");
    EXPECT_EQ(controller->GetEvents(-1), "");
    controller->SetMiscInfo("a@example.com", "3.1");
    controller->SetMiscInfo("b@example.com", "");
    const Json::Value pulled = PullAll();
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0], JsonFromText(R"({"event": "misc_info", "email": "b@example.com", "server_version": "3.1"})"));
}

// A node the model doesn't know still gets its event, with an empty object and not null as its
// tree. The empty id is treated like any other and has an event of its own.
TEST_F(EventCatalogue, ComputerUnknownToTheModelHasAnEmptyTree)
{
    controller->OnNodeChanged("nobody");
    controller->OnNodeChanged("");
    const Json::Value pulled = PullAll();
    ASSERT_EQ(pulled.size(), 2u);
    EXPECT_EQ(pulled[0], JsonFromText(R"({"event": "computer_changed", "id_comp": "nobody", "comp_info": {}})"));
    EXPECT_EQ(pulled[1]["comp_info"], Json::Value(Json::objectValue));
}

// A computer's tree is written into the pulled text from the model as it is stored: the text
// is the compact text of the bodies built as values, whatever the tree holds.
TEST_F(EventCatalogue, ComputerTextIsTheTextOfItsBody)
{
    model->SetLocalNodeInfo("me", "mine");
    Json::Value odd = JsonFromText(R"({"id_comp": "odd \"q\" \u00e9", "reals": [0.1, 1e300], "empty": {}, "list": []})");
    const char nul[] = "a\0b";
    // The begin and end pointers are needed to keep the zero byte, because a plain C string would
    // end at "a". Adding 3 takes all three characters and leaves out the terminator.
    odd["nul"] = Json::Value(nul, nul + 3);
    model->SetRemoteTree(JsonFromText(R"({"id_comp": "pc-1", "devices": [{"id_device": "d", "n": -1}]})"));
    model->SetRemoteTree(odd);
    // This computer's own tree is still null; "unknown" has none.
    const std::vector<std::string> ids = { "pc-1", odd["id_comp"].asString(), "me", "unknown" };
    // Pulling empties the queue, so the same four changes are announced twice: once to be read as
    // text, once as values.
    const auto announce = [&] {
        for (const std::string& id : ids)
            controller->OnNodeChanged(id);
    };
    announce();
    const std::string text = controller->GetEvents(-1);
    announce();
    Json::Value bodies(Json::arrayValue);
    Json::Value body;
    // Takes one event per call until none is left. The bodies gathered here are turned into text
    // by the ordinary writer and give the expected value.
    while (controller->GetNextEventAsJson(body))
        bodies.append(body);
    // Makes sure that all four computers were reported, so that the comparison below can't pass on
    // two empty lists.
    ASSERT_EQ(bodies.size(), ids.size());
    EXPECT_EQ(text, JSON::ValueToString(bodies));
}

// The second, identical message adds no event. The last message isn't partial, so it stands for
// the whole set: b1 is missing from it and is reported once more with "valid" set to the string
// "false".
TEST_F(EventCatalogue, BannersAreReportedOnlyWhenTheyChange)
{
    const Json::Value banners = JsonFromText(R"({"partial": true, "banners": {"b1": {"text": "hi"}}})");
    controller->AddBanners(banners);
    controller->AddBanners(banners);
    const Json::Value pulled = PullAll();
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0], JsonFromText(R"({"event": "banner", "x_banners": {"partial": true, "banners": {"b1": {"text": "hi"}}}})"));

    // A full message without the stored banner withdraws it.
    controller->AddBanners(JsonFromText(R"({"banners": {}})"));
    const Json::Value withdrawn = PullAll();
    ASSERT_EQ(withdrawn.size(), 1u);
    EXPECT_EQ(withdrawn[0]["x_banners"]["banners"]["b1"]["valid"], "false");
}

// The body is built from the command's record, and building it takes the record away. A second
// event for the same id finds none.
TEST_F(EventCatalogue, CommandResultTakesTheRecordOnce)
{
    const int id = controller->CreateAsyncCommand("Probe", 5, Json::Value());
    controller->SetCmdTimeout(id);
    // A second event for the same id, as if the record had been taken by an earlier one.
    auto again = std::make_shared<CDllEventCommand>(id);
    const Json::Value pulled = PullAll();
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0], JsonFromText(R"({"event": "command_result", "id_cmd": )" + std::to_string(id) +
                                  R"(, "status": "timeout", "parameters": {"command": "Probe", "timeout": 5}, "result": {}})"));
    // The qualified name calls the base class's GetJson directly, without virtual dispatch. With
    // the record gone there is no "status", and "parameters" and "result" are empty objects, so a
    // reader finds both members either way.
    EXPECT_EQ(again->IDllEvent::GetJson(*controller),
              JsonFromText(R"({"event": "command_result", "id_cmd": )" + std::to_string(id) + R"(, "parameters": {}, "result": {}})"));
}

// One login request. The cases run in order on the same controller, so serverError may be left
// over from an earlier one: the second case still expects "E1", because its message is ignored as
// a whole.
struct LoginCase
{
    const char* what;
    const char* message;
    bool event;
    const char* serverError;  // stored afterwards
};

// A request counts only if name, hid and csr are all non-empty strings. It then raises the event
// and replaces the stored error, and a missing or non-string error clears it. In any other case
// nothing changes, so "E2" to "E6" are never stored.
TEST_F(EventCatalogue, RequestLogin)
{
    const LoginCase cases[] = {
        { "all three with an error", R"({"name": "n", "hid": "h", "csr": "c", "server_error": "E1"})", true, "E1" },
        { "no csr: nothing changes", R"({"name": "n", "hid": "h", "csr": "", "server_error": "E2"})", false, "E1" },
        { "all three, no error: cleared", R"({"name": "n", "hid": "h", "csr": "c"})", true, "" },
        { "no hid", R"({"name": "n", "csr": "c", "server_error": "E3"})", false, "" },
        // A member of the wrong type is missing, not the JSON text of its value.
        { "csr an object", R"({"name": "n", "hid": "h", "csr": {}, "server_error": "E4"})", false, "" },
        { "hid an array", R"({"name": "n", "hid": ["h"], "csr": "c", "server_error": "E5"})", false, "" },
        { "name null", R"({"name": null, "hid": "h", "csr": "c", "server_error": "E6"})", false, "" },
        { "error an object", R"({"name": "n", "hid": "h", "csr": "c", "server_error": {"code": 1}})", true, "" },
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.what);
        controller->OnRequestLogin(JsonFromText(c.message));
        EXPECT_EQ(controller->GetLoginServerError(), c.serverError);
        const Json::Value pulled = PullAll();
        bool login = false;
        for (const Json::Value& event : pulled) {
            // The pull may hold other events too, such as a status change, so only the login event
            // is looked at.
            if (event["event"] != "login_required")
                continue;
            login = true;
            if (*c.serverError)
                EXPECT_EQ(event["server_error"], c.serverError);
            else
                EXPECT_FALSE(event.isMember("server_error"));
        }
        EXPECT_EQ(login, c.event);
        // Checked only for accepted requests: after an earlier one the model may still say
        // "login_required", so for a refused message the value would prove nothing.
        if (c.event) {
            EXPECT_EQ(model->GetStatusAsJsonValue()["server"], "login_required");
        }
    }
}

// The upgrade notice has no event of its own. It changes the "server" member of the status, and
// the host learns of it from the single status event.
TEST_F(EventCatalogue, UpgradeRequiredIsAStatusChange)
{
    controller->OnRequiredSoftwareUpgrade();
    const Json::Value pulled = PullAll();
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0]["status"]["server"], "server_upgrade_required");
}

} }
