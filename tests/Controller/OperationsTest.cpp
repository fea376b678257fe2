// The asynchronous operations end to end: from the call to the request the simulator receives
// and to the "command_result" event with its answer or time-out.

#include "ControllerFixture.h"

#include "ChildProcess.h"
#include "GlobalSettingsFile.h"
#include "JSON/ValueText.h"
#include "JsonFromText.h"
#include "LogCapture.h"
#include "ScratchFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace corvanti { namespace testing {

using control::DllControllerTestAccess;

namespace {

// Each test here begins with a controller already started on the simulator. Scripts set in a test
// body therefore cannot affect the requests sent while the link is made; a test that needs that
// uses a fixture without this start, as SilentProxy does.
class Operations : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        StartController();
    }

    // This computer becomes "node-local" with one device, and "node-remote" shares "dev-1",
    // which this computer uses through the connection "cid-7".
    void KnowTheComputers()
    {
        // The answer has to be scripted before "node_info" goes out, because that command makes
        // the controller request the device list, and the answer to it is what gives this computer
        // its node id.
        ASSERT_TRUE(sim.Script("get_local_list_dev", JsonFromText(R"({"fields": {"nid": "node-local", "name": "sim-host",
            "st": "onl", "devs": {"own-1": {"st": "onl", "info": {"name": "Mouse", "kind": "usb"}}}}})")));
        ASSERT_FALSE(sim.SendCommand("node_info").empty());
        // The other computer is announced by the service instead of asked for. Its "nid_client" is
        // "node-local", so the connection "cid-7" belongs to this computer; the change and
        // disconnect tests look up that id by node and device.
        Json::Value remote = JsonFromText(R"({"nid": "node-remote", "name": "remote-host", "st": "onl",
            "devs": {"dev-1": {"st": "onl", "info": {"name": "Printer", "kind": "usb"},
                               "conn": {"cid": "cid-7", "nid_client": "node-local", "nid_server": "node-remote",
                                        "st": "shared", "zip": "lz4"}}}})");
        ASSERT_FALSE(sim.SendCommand("notify_list_devs", remote).empty());
        // Both messages are handled on the controller's side after the sends return, so the tests
        // may use the model only once all these conditions hold.
        ASSERT_TRUE(WaitUntil([&] {
            return model->GetLocalNodeId() == "node-local" && model->GetConnectionIdByDevice("node-remote", "dev-1") == "cid-7" &&
                   model->GetNodeTreeAsJsonValue("node-local").isObject();
        }));
    }

    // The request the operation sent, and the event of its result.
    Json::Value Sent(const std::string& cmd, int since) { return Received(cmd, since); }
};

}

// Follows one command through its whole life: the call returns a positive id, the simulator
// records the request, and the event found by that id carries both the parameters of the call and
// the translated answer.
TEST_F(Operations, ConnectFromTheCallToTheResultEvent)
{
    ASSERT_TRUE(sim.Script("connect_remote_dev", JsonFromText(R"({"fields": {"cid": "cid-9"}})")));
    // Taken before the call, so that the search starts at the records this call produces.
    const int since = sim.RecordCount();
    const int id = controller->ConnectDeviceAsync("node-remote", "dev-1", JsonFromText(R"({"compress": "bestsize"})"), -1);
    ASSERT_GT(id, 0);
    const Json::Value request = Sent("connect_remote_dev", since);
    ASSERT_TRUE(request.isObject());
    const Json::Value event = WaitCommandResult(id);
    ASSERT_TRUE(event.isObject());
    EXPECT_EQ(event["status"], "finished");
    // The parameters are compared as a whole: the time-out is recorded as passed, -1 included, and
    // the compression keeps the application's name "bestsize".
    EXPECT_EQ(event["parameters"], JsonFromText(R"({"command": "ConnectDevice", "timeout": -1, "id_device": "dev-1",
        "id_comp_server": "node-remote", "compress": "bestsize"})"));
    const Json::Value& result = event["result"];
    EXPECT_EQ(result["command"], "connect_remote_dev");
    EXPECT_EQ(result["error"], "OK");
    // The service's "cid" reaches the application under the name "id_connection".
    EXPECT_EQ(result["id_connection"], "cid-9");
    // The tag written in the request comes back in the result, which ties this answer to this
    // request.
    EXPECT_EQ(result["tag"], request["tag"]);
    // No wait is made here: the controller must have dropped its entry for the command by the time
    // the result can be read.
    EXPECT_FALSE(DllControllerTestAccess::HasCommand(*controller, id));
}

TEST_F(Operations, ConnectTimesOut)
{
    // With the mode "never" the simulator records the request but does not answer it, so only the
    // time-out of 50 passed below can end the command.
    ASSERT_TRUE(sim.Script("connect_remote_dev", JsonFromText(R"({"mode": "never"})")));
    const int id = controller->ConnectDeviceAsync("node-remote", "dev-1", Json::Value(), 50);
    ASSERT_GT(id, 0);
    const Json::Value event = WaitCommandResult(id);
    ASSERT_TRUE(event.isObject());
    EXPECT_EQ(event["status"], "timeout");
    // With no answer to translate, the result is an empty object, not null.
    EXPECT_EQ(event["result"], Json::Value(Json::objectValue));
    EXPECT_EQ(event["parameters"]["timeout"], 50);
}

// "finished" says only that an answer came. Whether the service did the work is told by the
// "error" member of the result, so a caller has to look at both.
TEST_F(Operations, ErrorAnswerIsAFinishedResult)
{
    ASSERT_TRUE(sim.Script("invite_del", JsonFromText(R"({"err": "NOT_FOUND"})")));
    const int id = controller->DeleteInviteAsync("inv-1", -1);
    ASSERT_GT(id, 0);
    const Json::Value event = WaitCommandResult(id);
    EXPECT_EQ(event["status"], "finished");
    EXPECT_EQ(event["result"]["error"], "NOT_FOUND");
    EXPECT_EQ(event["parameters"]["id_invite"], "inv-1");
}

// One connect call and the two names of its compression: the one the application reads in the
// event and the one the service receives. The cases pair "bestspeed" with "lz4", "bestsize" with
// "zlib" and "no" with "no".
struct CompressionCase
{
    const char* what;
    const char* device;
    const char* parameters;  // "" for none
    // Expected as "compress" in the parameters of the result event.
    const char* recorded;
    // Expected as "zip" in the request to the service.
    const char* sent;
    // Expected as "restore" in the request; it is true unless the parameters give "reconnect" as
    // "false".
    bool restore;
};

// The child makes the calls in this order and the parent matches the recorded requests in the same
// order. The first two cases show the default depending on the device id, the last that a given
// compression wins over the serial port's default "no".
const CompressionCase kCompressionCases[] = {
    { "serial port", "COM/ttyS0", "", "no", "no", true },
    { "USB device: the default", "usb-1", "", "bestspeed", "lz4", true },
    { "given compression and reconnection", "usb-1", R"({"compress": "bestsize", "reconnect": "false"})", "bestsize",
      "zlib", false },
    { "given compression for a serial port", "COM/ttyS0", R"({"compress": "bestspeed"})", "bestspeed", "lz4", true },
};

// The built-in default connection parameters hold only without a settings file, and the
// system's file belongs to the machine: the controller runs as an ordinary user with a home of
// its own, in a child process, and the parent reads what the simulator received.
class DefaultParameters : public ControllerFixture
{
};

TEST_F(DefaultParameters, CompressionChoice)
{
    test::ScratchFolder home;
    // Only root can give files away or change its user. Under an ordinary user the test skips
    // this, and the child simply keeps that user.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(home.Path().c_str(), 65534, 65534), 0);
        // The child reads the settings that point at the simulator.
        const std::string settings = GlobalSettingsFile::Instance().Path();
        // The folder needs its search permission as well as the file its read permission, or the
        // child could not open the settings by path. Cutting at the last slash turns "/a/b.ini"
        // into "/a".
        ASSERT_EQ(::chmod(settings.substr(0, settings.rfind('/')).c_str(), 0755), 0);
        ASSERT_EQ(::chmod(settings.c_str(), 0644), 0);
    }
    // Read before the child starts, so that the parent's search below covers all the child's
    // requests.
    const int since = sim.RecordCount();
    const std::string recorded = test::RunInChild([&] {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. A failure returns a text that cannot equal the expected one, so the parent's
        // comparison fails.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("no user");
        ::setenv("HOME", home.Path().c_str(), 1);
        // The model and controller are created only after the user and HOME have changed, so that
        // what they read belongs to the new user.
        std::shared_ptr<control::CDllModel> own = control::CDllModel::Create();
        std::shared_ptr<control::CDllController> link = control::CDllController::Create();
        link->SetModel(own);
        link->EnableEventsQueue(true);
        link->Start();
        // The start waits for its first link check a moment only.
        for (int tries = 0; tries < 1000 && !link->GetConnection(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The results go back as text, since a failed expectation inside the child would not be
        // counted in the parent's process. Each value is followed by a bar, so that an empty one
        // still shows in the comparison.
        std::string text = own->GetDefaultCompress() + "|";
        for (const CompressionCase& c : kCompressionCases) {
            const Json::Value parameters = *c.parameters ? JsonFromText(c.parameters) : Json::Value();
            const int id = link->ConnectDeviceAsync("node-remote", c.device, parameters, 5000);
            Json::Value record;
            // Polls for about 5 s at least, 5000 tries with a pause of 1 ms. Events of other kinds
            // or commands are taken from the queue and dropped. If the result never comes, the
            // record stays null and adds an empty value to the text.
            for (int tries = 0; tries < 5000 && record.isNull(); ++tries) {
                Json::Value event;
                while (record.isNull() && link->GetNextEventAsJson(event))
                    if (event["id_cmd"] == id)
                        record = event;
                if (record.isNull())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            text += record["parameters"]["compress"].asString() + "|";
        }
        link->Stop();
        return text;
    });
    // For the four cases this gives "bestspeed|no|bestspeed|bestsize|bestspeed|", where the first
    // value is the model's own default.
    std::string expected = "bestspeed|";
    for (const CompressionCase& c : kCompressionCases)
        expected += std::string(c.recorded) + "|";
    EXPECT_EQ(recorded, expected);

    int from = since;
    for (const CompressionCase& c : kCompressionCases) {
        SCOPED_TRACE(c.what);
        const Json::Value record = sim.WaitForRequest("connect_remote_dev", 5.0, from);
        ASSERT_TRUE(record.isObject());
        // Moves the search past the record just checked: after index 7 the next search starts at
        // 8. Without this, each case would find the first connect request again.
        from = record["index"].asInt() + 1;
        const Json::Value& request = record["message"];
        EXPECT_EQ(request["zip"], c.sent);
        EXPECT_EQ(request["restore"], c.restore);
        EXPECT_EQ(request["devid"], c.device);
        EXPECT_EQ(request["nid_server"], "node-remote");
    }
}

// Unlike a connect, whose event keeps the application's name for the compression, this operation
// records the service's name: "bestspeed" shows as "lz4" in the request and in the event alike.
TEST_F(Operations, ChangeConnectionParametersSendsTheServiceCompression)
{
    KnowTheComputers();
    const int since = sim.RecordCount();
    const int id =
        controller->ChangeConnectionParametersAsync("node-remote", "dev-1", JsonFromText(R"({"compress": "bestspeed"})"), -1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Sent("change_connection_parameters", since)["zip"], "lz4");
    const Json::Value event = WaitCommandResult(id);
    EXPECT_EQ(event["parameters"]["params"]["compress"], "lz4");
    EXPECT_EQ(event["parameters"]["id_connection"], "cid-7");

    // Unknown devices, and connections of other computers, start nothing.
    EXPECT_EQ(controller->ChangeConnectionParametersAsync("node-remote", "dev-2", Json::Value(), -1), 0);
    // The model knows no connection for "dev-2", so there is no id to send, and the call returns 0
    // where a started command has a positive id.
    EXPECT_EQ(controller->DisconnectDeviceAsync("node-remote", "dev-2", -1), 0);
}

TEST_F(Operations, DisconnectUsesTheConnectionOfTheDevice)
{
    KnowTheComputers();
    const int since = sim.RecordCount();
    // The caller names a node and a device; the request carries the connection id that the model
    // holds for them.
    const int id = controller->DisconnectDeviceAsync("node-remote", "dev-1", -1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Sent("disconnect_remote_dev", since)["cid"], "cid-7");
    EXPECT_EQ(WaitCommandResult(id)["parameters"]["id_connection"], "cid-7");
}

TEST_F(Operations, LocalNamesThisComputer)
{
    // Before this computer's node id is known, "local" names nobody.
    EXPECT_EQ(controller->MakeInviteAsync("local", "own-1", "friend@example.com", -1), 0);
    EXPECT_EQ(controller->SetComputerNameAsync("local", "new name", -1), 0);
    EXPECT_EQ(controller->LogoutComputerAsync("local", -1), 0);
    KnowTheComputers();
    const int since = sim.RecordCount();
    const int id = controller->MakeInviteAsync("local", "own-1", "friend@example.com", -1);
    ASSERT_GT(id, 0);
    // The request names the real node id, while the event below keeps "local" as the caller wrote
    // it, so the application can match it with its call.
    EXPECT_EQ(Sent("invite_add", since)["invite3"]["nid"], "node-local");
    EXPECT_EQ(WaitCommandResult(id)["parameters"]["id_comp"], "local");
}

TEST_F(Operations, LogoutOfThisComputerForgetsTheTrees)
{
    KnowTheComputers();
    const int since = sim.RecordCount();
    const int id = controller->LogoutComputerAsync("local", -1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Sent("node_logout", since)["nid"], "node-local");
    const Json::Value event = WaitCommandResult(id);
    EXPECT_EQ(event["status"], "finished");
    EXPECT_EQ(event["parameters"]["id_comp"], "local");
    // Neither a "node_id" nor a "private" member may appear in what the application receives.
    EXPECT_FALSE(event["parameters"].isMember("node_id"));
    EXPECT_FALSE(event.isMember("private"));
    // Checked without waiting: the model must already be cleared when the result event can be
    // read.
    EXPECT_EQ(model->GetLocalNodeId(), "");
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("node-remote"), Json::Value(Json::objectValue));
}

// The counterpart of the test above: the logout of another node must leave both the local node id
// and the known connections alone.
TEST_F(Operations, LogoutOfAnotherComputerKeepsTheTrees)
{
    KnowTheComputers();
    const int id = controller->LogoutComputerAsync("node-remote", -1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitCommandResult(id)["status"], "finished");
    EXPECT_EQ(model->GetLocalNodeId(), "node-local");
    EXPECT_EQ(model->GetConnectionIdByDevice("node-remote", "dev-1"), "cid-7");
}

TEST_F(Operations, ProxyPasswordNeverComesBackNorIsLogged)
{
    LogCapture& log = LogCapture::Instance();
    // Set before the call, so that the search of the log covers the sending of the password as
    // well as its answer.
    const size_t mark = log.Mark();
    const Json::Value settings = JsonFromText(R"({"proxy_settings": {"enabled": "true", "proxy_type": "socks5",
        "proxy_host": "proxy.example.com", "proxy_port": "1080", "proxy_dns": "true"},
        "proxy_auth": {"enabled": "true", "proxy_user": "alice", "proxy_passwd": "pr0xy-s3cret"}})");
    const int since = sim.RecordCount();
    const int id = controller->SetProxySettingsAsync(settings, -1);
    ASSERT_GT(id, 0);
    // The service needs it ...
    EXPECT_EQ(Sent("set_proxy_settings", since)["auth"]["passwd"], "pr0xy-s3cret");
    const Json::Value event = WaitCommandResult(id);
    ASSERT_TRUE(event.isObject());
    EXPECT_EQ(event["status"], "finished");
    // ... the application's event and the log do not.
    EXPECT_EQ(event["parameters"]["proxy_auth"]["proxy_passwd"], "*****");
    EXPECT_EQ(event["parameters"]["proxy_auth"]["proxy_user"], "alice");
    // The whole event is searched as text, which would also find the password in a member not
    // checked by name.
    EXPECT_EQ(JSON::ValueToString(event).find("pr0xy-s3cret"), std::string::npos);
    EXPECT_FALSE(log.Contains("pr0xy-s3cret", mark));

    // The settings in force are the ones sent, password included, for the preferences.
    Json::Value current;
    ASSERT_TRUE(controller->GetProxySettingsSync(current, 1000));
    EXPECT_EQ(current["proxy_auth"]["proxy_passwd"], "pr0xy-s3cret");
    EXPECT_EQ(current["proxy_settings"]["proxy_host"], "proxy.example.com");
}

TEST_F(Operations, RefusedProxySettingsAreNotTaken)
{
    ASSERT_TRUE(sim.Script("set_proxy_settings", JsonFromText(R"({"err": "INVALID"})")));
    const Json::Value settings = JsonFromText(R"({"proxy_settings": {"enabled": "true", "proxy_host": "bad.example.com"}})");
    const int id = controller->SetProxySettingsAsync(settings, -1);
    ASSERT_GT(id, 0);
    // Waiting for the refusal first matters: read earlier, the old settings would prove nothing
    // about how the error was handled.
    EXPECT_EQ(WaitCommandResult(id)["result"]["error"], "INVALID");
    Json::Value current;
    ASSERT_TRUE(controller->GetProxySettingsSync(current, 1000));
    EXPECT_NE(current["proxy_settings"]["proxy_host"], "bad.example.com");
    // Settings that are an array instead of an object start no command.
    EXPECT_EQ(controller->SetProxySettingsAsync(JsonFromText("[1]"), -1), 0);
}

TEST_F(Operations, ProxySettingsOfTheService)
{
    // The simulator answered "get_proxy_settings" at the link's start.
    Json::Value current;
    // The answer may still be on its way, so the call is given time to wait for it. The flags come
    // as the texts "true" and "false", not as booleans.
    ASSERT_TRUE(controller->GetProxySettingsSync(current, 5000));
    EXPECT_EQ(current["proxy_settings"]["enabled"], "false");
    EXPECT_EQ(current["proxy_settings"]["proxy_dns"], "true");
}

// A fixture of its own: the service never reports its proxy settings.
class SilentProxy : public ControllerFixture
{
};

TEST_F(SilentProxy, WaitEndsWithoutSettingsAndSaysSoInTheLog)
{
    Json::Value never;
    never["mode"] = "never";
    // Scripted before the start, because the controller asks for the proxy settings as soon as the
    // link is made.
    ASSERT_TRUE(sim.Script("get_proxy_settings", never));
    StartController();
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    // The defaults are no answer: a caller that wrote them back would replace the service's settings.
    Json::Value current;
    EXPECT_FALSE(controller->GetProxySettingsSync(current, 30));
    EXPECT_TRUE(current.isNull());
    EXPECT_TRUE(log.Contains("has not reported its proxy settings", mark));
}

// The service answers with an error: the wait ends with that answer, not at its time-out, with
// no settings while none are known, and the settings known before it stay.
TEST_F(SilentProxy, ErrorAnswerEndsTheWaitAndKeepsTheSettings)
{
    // The delay of 0.2 s holds the answer back, so that the call below can already be waiting when
    // the error arrives.
    ASSERT_TRUE(sim.Script("get_proxy_settings", JsonFromText(R"({"err": "ERROR", "delay": 0.2})")));
    StartController();
    ASSERT_TRUE(Received("get_proxy_settings").isObject());
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    const auto start = std::chrono::steady_clock::now();
    Json::Value current;
    // The default wait of 10 s.
    EXPECT_FALSE(controller->GetProxySettingsSync(current, 0));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The limit lies well between the answer's delay of 0.2 s and the full wait of 10 s, so it
    // tells a wait ended by the answer from one that ran out.
    EXPECT_LT(waited.count(), 5000);
    EXPECT_TRUE(log.Contains("has not reported its proxy settings", mark));
    EXPECT_TRUE(current.isNull());

    // Settings taken later survive the error answer on the next link.
    const int id = controller->SetProxySettingsAsync(
        JsonFromText(R"({"proxy_settings": {"enabled": "true", "proxy_type": "http", "proxy_host": "kept.example.com",
            "proxy_port": "3128", "proxy_dns": "true"}})"), -1);
    ASSERT_GT(id, 0);
    ASSERT_EQ(WaitCommandResult(id)["result"]["error"], "OK");
    const size_t again = log.Mark();
    // The error script is still in place, so the request made on the new link is refused too.
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_TRUE(sim.WaitForConnections(2));
    // This line shows that the new link's error has been handled. Without waiting for it, the
    // check below could read the settings before the error had any chance to replace them.
    ASSERT_TRUE(log.WaitFor("did not report its proxy settings", 5.0, again));
    ASSERT_TRUE(controller->GetProxySettingsSync(current, 0));
    EXPECT_EQ(current["proxy_settings"]["proxy_host"], "kept.example.com");
    EXPECT_EQ(current["proxy_settings"]["enabled"], "true");
}

TEST_F(Operations, ServiceCommandsBecomeEvents)
{
    Json::Value status = JsonFromText(R"({"id_connection": "cid-1", "id_comp": "node-remote", "id_device": "dev-1",
        "status": "connecting", "auto_connect": true})");
    ASSERT_FALSE(sim.SendCommand("connection_status", status).empty());
    // The same message is sent again with only its status changed; the application sees the
    // service's "shared" as "done".
    status["status"] = "shared";
    ASSERT_FALSE(sim.SendCommand("connection_status", status).empty());
    ASSERT_FALSE(sim.SendCommand("chat_msg", JsonFromText(R"({"from": "friend@example.com", "text": "hi"})")).empty());
    ASSERT_FALSE(sim.SendCommand("request_login").empty());

    // The login request was sent last, so once its event is here the earlier messages have been
    // handled too, and one pass over the events is enough.
    ASSERT_FALSE(WaitEvent([](const Json::Value& e) { return e["event"] == "login_required"; }).isNull());
    std::vector<std::string> connection;
    Json::Value chat;
    for (const Json::Value& event : Events()) {
        if (event["event"] == "connection_status")
            connection.push_back(event["status"].asString());
        if (event["event"] == "chat_message")
            chat = event;
    }
    EXPECT_EQ(connection, (std::vector<std::string>{ "connecting", "done" }));
    // The whole event is compared, so a member added to it or lost from it fails the test.
    EXPECT_EQ(chat, JsonFromText(R"({"event": "chat_message", "from": "friend@example.com", "text": "hi"})"));
    EXPECT_EQ(model->GetStatusAsJsonValue()["server"], "login_required");
}

} }
