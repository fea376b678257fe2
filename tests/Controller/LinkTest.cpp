// The link to the local service, end to end against the simulator over real TLS: absent
// service, a dropped link rebuilt or not, the traffic watch and the keep-alive.

#include "ControllerFixture.h"

#include "Commands/CCommandManager.h"
#include "Core/WorkLoop.h"
#include "Core/WorkLoopData.h"
#include "GlobalSettingsFile.h"
#include "LogCapture.h"
#include "LoopbackSockets.h"

#include <cctype>
#include <chrono>
#include <memory>
#include <vector>

namespace corvanti { namespace testing {

using control::CDllController;

namespace {

Json::Value Obj(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    Json::Value value(Json::objectValue);
    for (const auto& member : members)
        value[member.first] = member.second;
    return value;
}

Json::Value Listen(bool on)
{
    return Obj({ { "on", on } });
}

class ControllerLink : public ControllerFixture
{
protected:
    // Makes the device-list request go unanswered and fires its time-out at once, on the loop,
    // as its timer would after 5 s.
    void SilenceTheService()
    {
        // The status event of the start is pulled first, so that it cannot show the later state.
        ASSERT_FALSE(WaitStatus("connected").isNull());
        ASSERT_TRUE(sim.Script("get_local_list_dev", Obj({ { "mode", "never" } })));
        const int since = sim.RecordCount();
        ASSERT_FALSE(sim.SendCommand("node_info").empty());
        const Json::Value request = Received("get_local_list_dev", since);
        ASSERT_TRUE(request.isObject());
        const std::string tag = request["tag"].asString();
        control::CCommandManager::Ptr manager = controller->GetCommandManager();
        ASSERT_TRUE(manager);
        OnLoop([manager, tag] { manager->OnCommandTimeout(tag); });
        EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected_but_dont_talking);
        ASSERT_FALSE(WaitStatus("broken").isNull());
        ASSERT_TRUE(sim.Script("get_local_list_dev", Obj({ { "clear", true } })));
    }
};

}

TEST_F(ControllerLink, FirstCheckMakesTheLinkAndAsksForProxySettings)
{
    StartController();
    EXPECT_TRUE(controller->GetConnection());
    const Json::Value request = Received("get_proxy_settings");
    ASSERT_TRUE(request.isObject());
    ASSERT_FALSE(WaitStatus("connected").isNull());
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"], "connected");
}

TEST_F(ControllerLink, ServiceAbsentAtStartReportsOnce)
{
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    StartController(false);
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_still_not_connected);
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"], "disconnected");
    EXPECT_EQ(log.Count("EPS_not_connected -> EPS_still_not_connected", mark), 1u);

    // Every later failure is only logged.
    ASSERT_TRUE(WaitUntil([&] { return log.Count("default (1)", mark) >= 4; }));
    ASSERT_FALSE(WaitStatus("disconnected").isNull());
    EXPECT_EQ(CountEvents("status_changed"), 1u);
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_FALSE(controller->GetConnection());
}

TEST_F(ControllerLink, LinkDroppedAndRebuiltAtTheNextCheck)
{
    StartController();
    ASSERT_TRUE(sim.Script("connect_remote_dev", Obj({ { "mode", "never" } })));
    const int id = controller->ConnectDeviceAsync("node-remote", "dev-1", Json::Value(), -1);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(Received("connect_remote_dev").isObject());

    const int since = sim.RecordCount();
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_TRUE(sim.WaitForConnections(2));

    // The command still waiting from the old link ends as timed out ...
    const Json::Value result = WaitCommandResult(id);
    ASSERT_TRUE(result.isObject());
    EXPECT_EQ(result["status"], "timeout");
    EXPECT_EQ(result["result"], Json::Value(Json::objectValue));
    EXPECT_EQ(result["parameters"]["command"], "ConnectDevice");

    // ... and the new link asks for the proxy settings again.
    Json::Value query;
    query["kind"] = "request";
    query["cmd"] = "get_proxy_settings";
    query["since"] = since;
    const Json::Value request = sim.WaitFor(query, 5.0);
    ASSERT_TRUE(request.isObject());
    EXPECT_EQ(request["conn"].asInt(), 2);

    EXPECT_TRUE(WaitUntil([&] { return controller->GetConnection() != nullptr; }));
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    // A link made again at the very next check is no outage.
    EXPECT_EQ(CountStatus("disconnected"), 0u);
}

TEST_F(ControllerLink, AtRestNothingWaitsOnTheLoopAndALostLinkIsReportedAtOnce)
{
    // Ticks far longer than the test: only the failure itself can start the check that reports it.
    CDllController::Timing timing = ShortTiming();
    timing.pipeTimer = boost::chrono::milliseconds(60000);
    controller->SetTiming(timing);
    controller->EnableEventsQueue(true);
    controller->SetEventCallback(&ControllerFixtureCallback);
    controller->Start();
    ASSERT_TRUE(WaitLinked());
    ASSERT_FALSE(WaitStatus("connected").isNull());

    // Counted from an operation of the loop itself, so that a timer that re-arms itself is
    // always seen waiting.
    boost::shared_ptr<Core::WorkLoop> loop = controller->GetWorkLoop();
    ASSERT_TRUE(loop);
    EXPECT_TRUE(WaitUntil([&] {
        size_t waiting = 0;
        OnLoop([&] { waiting = Core::WorkLoopTestAccess::QueuedCount(*loop); });
        return waiting == 0;
    })) << "the work loop keeps a timer while the link is up";

    const size_t mark = LogCapture::Instance().Mark();
    ASSERT_TRUE(sim.Call("listen", Listen(false))["ok"].asBool());
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_FALSE(WaitStatus("disconnected", 10.0).isNull());
    EXPECT_TRUE(LogCapture::Instance().Contains("EPS_connected -> EPS_disconnected", mark));
    EXPECT_EQ(CountStatus("disconnected"), 1u);
}

TEST_F(ControllerLink, LinkDroppedAndTheNextCheckFails)
{
    LogCapture& log = LogCapture::Instance();
    StartController();
    ASSERT_TRUE(sim.Script("get_local_list_dev",
                           Obj({ { "fields", Obj({ { "nid", "node-local" }, { "name", "sim-host" }, { "st", "onl" } }) } })));
    ASSERT_FALSE(sim.SendCommand("node_info").empty());
    ASSERT_FALSE(sim.SendCommand("notify_list_devs").empty());
    ASSERT_TRUE(WaitUntil([&] {
        return model->GetLocalNodeId() == "node-local" && model->GetNodeTreeAsJsonValue("node-remote").isMember("id_comp") &&
               model->GetNodeTreeAsJsonValue("node-local").isObject();
    }));

    const size_t mark = log.Mark();
    ASSERT_TRUE(sim.Call("listen", Listen(false))["ok"].asBool());
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_FALSE(WaitStatus("disconnected").isNull());
    EXPECT_TRUE(log.Contains("EPS_connected -> EPS_disconnected", mark));
    // The computers are forgotten with the link.
    EXPECT_EQ(model->GetLocalNodeId(), "");
    EXPECT_EQ(model->GetNodeTreeAsJsonValue("node-remote"), Json::Value(Json::objectValue));

    ASSERT_TRUE(log.WaitFor("EPS_disconnected -> EPS_still_disconnected", 5.0, mark));
    ASSERT_TRUE(log.WaitFor("default (4)", 5.0, mark));
    EXPECT_EQ(CountStatus("disconnected"), 1u);

    // The service comes back: the next check links again.
    ASSERT_TRUE(sim.Call("listen", Listen(true))["ok"].asBool());
    ASSERT_TRUE(sim.WaitForConnections(2));
    ASSERT_TRUE(WaitUntil([&] { return CountStatus("connected") >= 2; })) << DumpEvents();
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
}

TEST_F(ControllerLink, DeviceListTimeoutGivesBrokenAndTheNextAnswerConnected)
{
    StartController();
    // Every device-list request goes out at once: each call reads a new second.
    auto seconds = std::make_shared<std::atomic<time_t>>(1000);
    controller->GetCommandManager()->SetClock([seconds] { return seconds->fetch_add(1); });
    SilenceTheService();
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"], "broken");

    // A second silence report changes nothing.
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    OnLoop([this] { controller->OnServiceTalking(control::ICommandOwner::ETK_answers, false); });
    EXPECT_FALSE(log.Contains("service don't talking", mark));

    const int since = sim.RecordCount();
    const int id = controller->ForgetConnectionAsync("node-remote", "dev-1", -1);
    ASSERT_GT(id, 0);
    const Json::Value result = WaitCommandResult(id);
    ASSERT_TRUE(result.isObject());
    EXPECT_EQ(result["status"], "finished");
    ASSERT_TRUE(WaitUntil([&] { return CountStatus("connected") >= 2; })) << DumpEvents();
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"], "connected");
    // The device tree is asked for again.
    EXPECT_TRUE(Received("get_local_list_dev", since).isObject());
}

TEST_F(ControllerLink, ReconnectAfterSilenceClearsBroken)
{
    StartController();
    SilenceTheService();
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_TRUE(sim.WaitForConnections(2));
    ASSERT_TRUE(WaitUntil([&] { return CountStatus("connected") >= 2; })) << DumpEvents();
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"], "connected");
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
}

// A device-list request still waiting when the link drops is abandoned on the new link; its
// silence report must not stick to the new link, so that a later real silence is noticed.
TEST_F(ControllerLink, AbandonedDeviceListLeavesTheNewLinkClear)
{
    StartController();
    ASSERT_FALSE(WaitStatus("connected").isNull());
    auto seconds = std::make_shared<std::atomic<time_t>>(1000);
    controller->GetCommandManager()->SetClock([seconds] { return seconds->fetch_add(1); });
    // Nothing on the new link answers a request of ours, which would clear the state by itself.
    ASSERT_TRUE(sim.Script("get_local_list_dev", Obj({ { "mode", "never" } })));
    ASSERT_TRUE(sim.Script("get_proxy_settings", Obj({ { "mode", "never" } })));
    int since = sim.RecordCount();
    ASSERT_FALSE(sim.SendCommand("node_info").empty());
    ASSERT_TRUE(Received("get_local_list_dev", since).isObject());

    since = sim.RecordCount();
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_TRUE(sim.WaitForConnections(2));
    Json::Value query;
    query["kind"] = "request";
    query["cmd"] = "get_proxy_settings";
    query["since"] = since;
    ASSERT_TRUE(sim.WaitFor(query, 5.0).isObject());
    ASSERT_TRUE(WaitUntil([&] { return controller->GetConnection() != nullptr; }));
    OnLoop([] {});
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    EXPECT_EQ(control::DllControllerTestAccess::SilentMask(*controller), 0u);
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"].asString(), "connected");

    // A real silence on the new link marks the link broken again.
    since = sim.RecordCount();
    ASSERT_FALSE(sim.SendCommand("node_info").empty());
    const Json::Value request = Received("get_local_list_dev", since);
    ASSERT_TRUE(request.isObject());
    const std::string tag = request["tag"].asString();
    control::CCommandManager::Ptr manager = controller->GetCommandManager();
    OnLoop([manager, tag] { manager->OnCommandTimeout(tag); });
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected_but_dont_talking);
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"].asString(), "broken");
}

TEST_F(ControllerLink, KeepAliveKeepsTheLinkAndItsFailureDropsIt)
{
    LogCapture& log = LogCapture::Instance();
    // One keep-alive "second" of 10 ms: a ping every 100 ms, 300 ms for its answer.
    StartController(true, 10);
    Json::Value pings;
    pings["kind"] = "ping";
    ASSERT_TRUE(WaitUntil([&] { return sim.Records(pings).size() >= 3; }));
    EXPECT_EQ(sim.Call("status")["accepted"].asInt(), 1);

    const size_t mark = log.Mark();
    ASSERT_TRUE(sim.Set("echo_pings", false));
    ASSERT_TRUE(log.WaitFor("no answer to the keep-alive", 5.0, mark));
    ASSERT_TRUE(sim.Set("echo_pings", true));
    ASSERT_TRUE(sim.WaitForConnections(2));
    Json::Value closed;
    closed["kind"] = "closed";
    closed["conn"] = 1;
    EXPECT_TRUE(sim.WaitFor(closed, 5.0).isObject());
    EXPECT_TRUE(WaitUntil([&] { return controller->GetConnection() != nullptr; }));
}

TEST_F(ControllerLink, ErrorOfTheLinkInUseOnlyEndsIt)
{
    StartController();
    std::shared_ptr<JSON::Connection> first = controller->GetConnection();
    ASSERT_TRUE(first);
    // An error reported for the link in use empties it; the next check links again.
    OnLoop([this] { controller->OnErrorFromPipe(boost::system::error_code(ECONNRESET, boost::system::generic_category())); });
    EXPECT_FALSE(controller->GetConnection() == first);
    ASSERT_TRUE(sim.WaitForConnections(2));
    ASSERT_TRUE(WaitUntil([&] { return controller->GetConnection() != nullptr; }));
    EXPECT_NE(controller->GetConnection(), first);
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
}

// Packets go nowhere from some moment on: no answer to the keep-alive, and the SYN of a new
// link is dropped. The outage is reported soon after the keep-alive fails, not after the
// general connect limit of 30 s.
TEST_F(ControllerLink, AHalfOpenLinkIsReportedSoonAfterItsKeepAliveFails)
{
    test::HungPort hung;
    // One keep-alive "second" of 20 ms: a ping every 200 ms, 600 ms for its answer.
    StartController(true, 20);
    LogCapture& log = LogCapture::Instance();
    const size_t mark = log.Mark();
    GlobalSettingsFile::Instance().Set("gui_port", hung.PortText());
    ASSERT_TRUE(sim.Set("echo_pings", false));
    ASSERT_TRUE(log.WaitFor("no answer to the keep-alive", 10.0, mark));
    const auto failed = std::chrono::steady_clock::now();
    ASSERT_FALSE(WaitStatus("disconnected", 40.0).isNull());
    EXPECT_LT(std::chrono::steady_clock::now() - failed, std::chrono::seconds(10));
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_disconnected);
}

namespace {

// How a link fails while requests wait on it, and the states the application sees after.
struct FailedLinkCase
{
    const char* what;
    bool silentBefore;  // the link was "broken" (the service silent) when it failed
    bool outage;        // the service takes no new link until the requests have ended
    std::vector<std::string> pipes;
};

void PrintTo(const FailedLinkCase& c, std::ostream* out)
{
    *out << c.what;
}

class ControllerFailedLink : public ControllerLink, public ::testing::WithParamInterface<FailedLinkCase>
{
};

}

// Requests written on a link that fails end at once, through the result their time-out would
// give, and the application sees each change of the link's state once, in order, and no state
// in between.
TEST_P(ControllerFailedLink, EndsItsRequestsAtOnceAndReportsEachStateOnce)
{
    const FailedLinkCase& c = GetParam();
    StartController();
    auto seconds = std::make_shared<std::atomic<time_t>>(1000);
    controller->GetCommandManager()->SetClock([seconds] { return seconds->fetch_add(1); });
    if (c.silentBefore)
        SilenceTheService();
    for (const char* cmd : { "get_local_list_dev", "connect_remote_dev", "node_set_name" })
        ASSERT_TRUE(sim.Script(cmd, Obj({ { "mode", "never" } })));
    const int since = sim.RecordCount();
    ASSERT_FALSE(sim.SendCommand("node_info").empty());
    ASSERT_TRUE(Received("get_local_list_dev", since).isObject());
    // Their own limits: 300 s and 60 s.
    const int connect = controller->ConnectDeviceAsync("node-remote", "dev-1", Json::Value(), -1);
    const int rename = controller->SetComputerNameAsync("node-remote", "new name", -1);
    ASSERT_GT(connect, 0);
    ASSERT_GT(rename, 0);
    ASSERT_TRUE(Received("connect_remote_dev", since).isObject());
    ASSERT_TRUE(Received("node_set_name", since).isObject());

    const size_t mark = events.Size();
    if (c.outage) {
        ASSERT_TRUE(sim.Call("listen", Listen(false))["ok"].asBool());
    }
    ASSERT_TRUE(sim.Close("abrupt"));
    for (const int id : { connect, rename }) {
        const Json::Value result = WaitCommandResult(id, 10.0);
        ASSERT_TRUE(result.isObject()) << "no result for command " << id;
        EXPECT_EQ(result["status"], "timeout");
    }
    for (const char* cmd : { "get_local_list_dev", "connect_remote_dev", "node_set_name" })
        ASSERT_TRUE(sim.Script(cmd, Obj({ { "clear", true } })));
    if (c.outage) {
        ASSERT_FALSE(WaitStatus("disconnected").isNull());
        ASSERT_TRUE(sim.Call("listen", Listen(true))["ok"].asBool());
    }
    ASSERT_TRUE(sim.WaitForConnections(2));
    ASSERT_TRUE(WaitLinked());

    // A request on the new link: its result comes after every event that the link's return
    // queued.
    const int marker = controller->ForgetConnectionAsync("node-remote", "dev-1", -1);
    ASSERT_GT(marker, 0);
    ASSERT_EQ(WaitCommandResult(marker)["status"], "finished");
    std::vector<std::string> pipes;
    const std::vector<Json::Value> seen = Events();
    for (size_t i = mark; i < seen.size(); ++i)
        if (seen[i]["event"] == "status_changed")
            pipes.push_back(seen[i]["status"]["pipe"].asString());
    EXPECT_EQ(pipes, c.pipes) << DumpEvents();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerFailedLink,
    ::testing::Values(FailedLinkCase{ "remade at once", false, false, {} },
                      FailedLinkCase{ "silent, remade at once", true, false, { "connected" } },
                      FailedLinkCase{ "outage, then back", false, true, { "disconnected", "connected" } }),
    [](const ::testing::TestParamInfo<FailedLinkCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} }
