// A local service that completes the TLS handshake and closes the link at once, with or without
// its first messages or after many: the library must not make links as fast as handshakes go, and
// it must show the outage; a link that fails once after it held is still made again within about
// a second. A link on trial holds back what it says, within bounds.

#include "ControllerFixture.h"

#include "LogCapture.h"

#include <sys/resource.h>

#include <chrono>
#include <ostream>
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

    // Links at a pause that grows from a second (1, 2, 4 s): two in four seconds. Busy making
    // links as fast as handshakes go, it makes hundreds; at a pause that does not grow, three
    // or four.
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
    EXPECT_LE(links, 2u);
    EXPECT_GE(links, 1u) << "the first pause is longer than a second";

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
    // Not at once: after the pause of a second (a busy machine only makes it later), and not
    // after the longer pause of links that fail at once.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0);
    ASSERT_TRUE(WaitLinked());
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    // Made again at the next check: no outage.
    EXPECT_EQ(CountStatus("disconnected"), 0u) << DumpEvents();
}

namespace {

// What a link on trial says before it has held: many messages, or a few big ones.
struct Saying
{
    const char* name;
    int count;
    size_t bytesEach;
};

const Saying kSayings[] = {
    { "ManyMessages", 1500, 0 },
    { "FewBigMessages", 12, 1000000 },
};

void PrintTo(const Saying& saying, std::ostream* out)
{
    *out << saying.name;
}

class LinkOnTrial : public Relink, public ::testing::WithParamInterface<Saying>
{
};

INSTANTIATE_TEST_SUITE_P(Sayings, LinkOnTrial, ::testing::ValuesIn(kSayings),
                         [](const ::testing::TestParamInfo<Saying>& info) { return std::string(info.param.name); });

}

TEST_P(LinkOnTrial, ThatSaysMuchIsShownUpBeforeItsTrialEnds)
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
    // Held back while on trial, but not without bound, in messages and in bytes (a held message
    // no longer holds the reading back). A link accepted before the switch is closed already:
    // the flood goes to the first that takes it.
    Json::Value flood;
    flood["count"] = GetParam().count;
    flood["cmd"] = "future_command";
    if (GetParam().bytesEach > 0)
        flood["fields"]["payload"] = std::string(GetParam().bytesEach, 'x');
    ASSERT_TRUE(WaitUntil([&] { return controller->GetConnection() && sim.Call("flood", flood)["ok"].asBool(); }, 10.0));
    ASSERT_TRUE(WaitUntil([&] { return LastPipeStatus() == "connected"; }, 20.0)) << DumpEvents();
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
    Json::Value answered;
    answered["kind"] = "flood_answered";
    const Json::Value record = sim.WaitFor(answered, 20.0);
    ASSERT_TRUE(record.isObject());
    EXPECT_EQ(record["good"].asInt(), GetParam().count);
}

TEST_F(Relink, ALinkThatSaysMuchAndFailsAtOnceWaitsLongerForTheNextAsAnyLinkThatFailsAtOnce)
{
    // Each link says more than a trial holds, then ends: its trial ends by what it said, but it
    // has not held.
    Json::Value mode = AcceptMode("flood_drop");
    mode["count"] = 1100;
    ASSERT_TRUE(sim.Call("accept_mode", mode)["ok"].asBool());
    CDllController::Timing timing;
    timing.pipeTimer = boost::chrono::milliseconds(20);
    timing.relinkPause = boost::chrono::milliseconds(100);
    timing.relinkPauseMax = boost::chrono::milliseconds(800);
    timing.stableLink = boost::chrono::milliseconds(10000);
    StartWith(timing);

    // The pause doubles from link to link (100, 200, 400, 800 ms); reset by each, it would stay
    // at 100 ms and the links would come as fast as they are read.
    ASSERT_TRUE(sim.WaitForConnections(5, 20.0));
    Json::Value connected;
    connected["kind"] = "connected";
    const Json::Value links = sim.Records(connected);
    ASSERT_GE(links.size(), 5u);
    const double lastGap = links[Json::ArrayIndex(4)]["time"].asDouble() - links[Json::ArrayIndex(3)]["time"].asDouble();
    RecordProperty("gap_4_5_ms", std::to_string(static_cast<int>(lastGap * 1000)));
    EXPECT_GE(lastGap, 0.75) << "the pause did not grow";
    EXPECT_GE(CountStatus("disconnected"), 1u) << DumpEvents();
}

} }
