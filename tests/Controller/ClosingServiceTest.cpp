// A local service that completes the TLS handshake and closes the link at once, with or without
// its first messages: the library must not make links as fast as handshakes go, and it must show
// the outage; a link that fails once after it held is still made again within about a second.

#include "ControllerFixture.h"

#include "LogCapture.h"

#include <sys/resource.h>

#include <chrono>
#include <string>

namespace corvanti { namespace testing {

using control::CDllController;

namespace {

Json::Value AcceptMode(const std::string& mode)
{
    Json::Value request;
    request["mode"] = mode;
    return request;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Relink : public ControllerFixture
{
protected:
    std::string LastPipeStatus() const
    {
        std::string last;
        for (const Json::Value& event : Events())
            if (event["event"] == "status_changed")
                last = event["status"]["pipe"].asString();
        return last;
    }

    void StartWith(const CDllController::Timing& timing)
    {
        controller->SetTiming(timing);
        controller->EnableEventsQueue(true);
        controller->SetEventCallback(&ControllerFixtureCallback);
        controller->Start();
    }
};

class ClosingService : public Relink, public ::testing::WithParamInterface<const char*>
{
};

// How the service ends every link: right after the handshake, or after its first messages.
INSTANTIATE_TEST_SUITE_P(Modes, ClosingService, ::testing::Values("drop", "greet_drop"));

}

TEST_P(ClosingService, LinksAreNotMadeAgainAtOnceAndTheOutageIsShown)
{
    ASSERT_TRUE(sim.Call("accept_mode", AcceptMode(GetParam()))["ok"].asBool());
    CDllController::Timing timing;  // the real pauses; only the tick is short
    timing.pipeTimer = boost::chrono::milliseconds(20);
    StartWith(timing);
    ASSERT_TRUE(sim.WaitForConnections(1));

    // Shown as the outage it is, as when nothing answers, and not shown up again.
    ASSERT_FALSE(WaitStatus("disconnected", 10.0).isNull()) << DumpEvents();

    // Links at a pause that grows from a second: three in four seconds at most. Busy making
    // links as fast as handshakes go, it makes hundreds.
    const double cpuBefore = ProcessCpuSeconds();
    Json::Value connected;
    connected["kind"] = "connected";
    const size_t before = sim.Records(connected).size();
    EXPECT_FALSE(sim.WaitForConnections(static_cast<int>(before) + 4, 4.0))
        << "links are made again without pause";
    const size_t links = sim.Records(connected).size() - before;
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    RecordProperty("links_in_4s", std::to_string(links));
    RecordProperty("cpu_ms_in_4s", std::to_string(static_cast<int>(cpu * 1000)));
    EXPECT_LE(links, 3u);

    // The first link may be shown up for a moment (its event merges with the outage's when
    // the callback has not run in between), the outage is shown once, and nothing after it.
    EXPECT_LE(CountStatus("connected"), 1u) << DumpEvents();
    EXPECT_EQ(CountStatus("disconnected"), 1u) << DumpEvents();
    EXPECT_EQ(LastPipeStatus(), "disconnected") << DumpEvents();
    EXPECT_EQ(model->GetStatusAsJsonValue()["pipe"], "disconnected");
    // What the service said on its way out is forgotten with its link, and what it says on
    // a link that fails at once is not shown at all.
    EXPECT_EQ(model->GetLocalNodeId(), "");
    EXPECT_LE(CountEvents("login_required"), 1u) << DumpEvents();
}

TEST_P(ClosingService, AServiceThatRecoversIsShownUpOnceItsLinkHolds)
{
    ASSERT_TRUE(sim.Call("accept_mode", AcceptMode(GetParam()))["ok"].asBool());
    CDllController::Timing timing;
    timing.pipeTimer = boost::chrono::milliseconds(20);
    timing.relinkPause = boost::chrono::milliseconds(50);
    timing.relinkPauseMax = boost::chrono::milliseconds(200);
    timing.stableLink = boost::chrono::milliseconds(300);
    StartWith(timing);
    ASSERT_FALSE(WaitStatus("disconnected", 10.0).isNull()) << DumpEvents();
    ASSERT_TRUE(sim.WaitForConnections(3, 10.0));

    ASSERT_TRUE(sim.Call("accept_mode", AcceptMode("normal"))["ok"].asBool());
    ASSERT_TRUE(WaitUntil([&] { return LastPipeStatus() == "connected"; }, 10.0)) << DumpEvents();
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    EXPECT_TRUE(controller->GetConnection());
    EXPECT_EQ(CountStatus("disconnected"), 1u) << DumpEvents();
}

TEST_F(Relink, ALinkThatFailsOnceAfterItHeldIsMadeAgainWithinAboutASecond)
{
    CDllController::Timing timing;  // the real pause after a failure
    timing.pipeTimer = boost::chrono::milliseconds(20);
    timing.stableLink = boost::chrono::milliseconds(100);
    StartWith(timing);
    ASSERT_TRUE(WaitLinked());
    ASSERT_FALSE(WaitStatus("connected").isNull());
    // The link has held once it has lived longer than stableLink.
    const auto linked = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return std::chrono::steady_clock::now() - linked > std::chrono::milliseconds(150); }));

    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim.Close("abrupt"));
    ASSERT_TRUE(sim.WaitForConnections(2, 10.0));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count();
    // Not at once: after the pause (a busy machine only makes it later).
    EXPECT_GE(seconds, 0.9);
    ASSERT_TRUE(WaitLinked());
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    // Made again at the next check: no outage.
    EXPECT_EQ(CountStatus("disconnected"), 0u) << DumpEvents();
}

TEST_F(Relink, ALinkOnTrialThatSaysMuchIsShownUpBeforeItsTrialEnds)
{
    ASSERT_TRUE(sim.Call("accept_mode", AcceptMode("drop"))["ok"].asBool());
    CDllController::Timing timing;
    timing.pipeTimer = boost::chrono::milliseconds(20);
    timing.relinkPause = boost::chrono::milliseconds(50);
    timing.relinkPauseMax = boost::chrono::milliseconds(200);
    timing.stableLink = boost::chrono::milliseconds(60000);  // only what it says can end the trial
    StartWith(timing);
    ASSERT_FALSE(WaitStatus("disconnected", 10.0).isNull()) << DumpEvents();

    ASSERT_TRUE(sim.Call("accept_mode", AcceptMode("normal"))["ok"].asBool());
    // Held back while on trial, but not without bound. A link accepted before the switch is
    // closed already: the flood goes to the first that takes it.
    ASSERT_TRUE(WaitUntil([&] { return controller->GetConnection() && sim.Flood(1500); }, 10.0));
    ASSERT_TRUE(WaitUntil([&] { return LastPipeStatus() == "connected"; }, 20.0)) << DumpEvents();
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    Json::Value answered;
    answered["kind"] = "flood_answered";
    const Json::Value record = sim.WaitFor(answered, 20.0);
    ASSERT_TRUE(record.isObject());
    EXPECT_EQ(record["good"].asInt(), 1500);
}

} }
