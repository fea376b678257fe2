// The link to the local service under a misbehaving service: one that floods commands, one that
// stops reading, and the cadence at which a lost link is tried again.

#include "ControllerFixture.h"

#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "GlobalSettingsFile.h"
#include "LogCapture.h"
#include "ResidentMemory.h"
#include "Settings/Network.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANTI_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANTI_TEST_SANITIZED 1
#endif
#endif

namespace corvanti { namespace testing {

using control::CDllController;

namespace {

Json::Value Kind(const char* kind, int since = 0)
{
    Json::Value query;
    query["kind"] = kind;
    query["since"] = since;
    return query;
}

#ifdef CORVANTI_TEST_SANITIZED
// Sanitizers slow every message down many times and keep freed memory aside: fewer commands,
// and the resident memory says nothing about the library's own.
const int kFloodCount = 20000;
#else
const int kFloodCount = 100000;
#endif

class ControllerUnderStress : public ControllerFixture
{
protected:
    void TearDown() override
    {
        ControllerFixture::TearDown();
        if (m_level)
            Core::Logging::SetLevel(*m_level, 0);
        GlobalSettingsFile::Instance().Remove(Settings::Network::Key::local_send_timeout_ms);
    }

    // Only errors are logged (and captured) from here on: a line per command would be the
    // test's own memory growth. The level is read here, where the capture has set it, so that
    // the tests after this one in the process log as before.
    void LogErrorsOnly()
    {
        m_level = Core::Logging::GetLevel(0);
        Core::Logging::SetLevel(1, 0);
    }

    std::optional<int> m_level;
};

} // namespace

TEST_F(ControllerUnderStress, AFloodOfCommandsIsAnsweredWithFlatMemory)
{
    StartController();
    LogErrorsOnly();
    const int64_t before = ResidentBytes();
    int64_t peak = before;
    // The work loop is held while the flood begins, as a busy application would hold it: what
    // arrives meanwhile must wait in the socket, not in our memory.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    ASSERT_TRUE(controller->GetWorkLoop()->Perform([released] { released.wait(); }));
    ASSERT_TRUE(sim.Flood(kFloodCount));
    bool held = true;
    Json::Value done;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (done.isNull() && std::chrono::steady_clock::now() < deadline) {
        if (held && (sim.WaitFor(Kind("write_stalled"), 0.05).isObject() ||
                     sim.WaitFor(Kind("flood_sent"), 0.05).isObject())) {
            peak = std::max(peak, ResidentBytes());
            release->set_value();
            held = false;
        }
        done = sim.WaitFor(Kind("flood_answered"), 0.1);
        peak = std::max(peak, ResidentBytes());
    }
    if (held)
        release->set_value();
    ASSERT_TRUE(done.isObject()) << "answered so far: " << sim.Call("status")["flood_answers"].toStyledString();
    EXPECT_EQ(done["good"].asInt(), kFloodCount);
    EXPECT_EQ(done["bad"].asInt(), 0);
#ifndef CORVANTI_TEST_SANITIZED
    // Unbounded, the backlog between receiving and handling took over a hundred megabytes.
    EXPECT_LT(peak - before, 24 << 20) << "grew from " << (before >> 20) << " MB to " << (peak >> 20) << " MB";
#endif
    EXPECT_EQ(controller->GetPipeState(), CDllController::EPS_connected);
}

TEST_F(ControllerUnderStress, AServiceThatStopsReadingLosesTheLinkWithinTheSendLimitAndGetsItBack)
{
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::local_send_timeout_ms, "300");
    StartController();
    LogErrorsOnly();
    const size_t mark = LogCapture::Instance().Mark();
    ASSERT_TRUE(sim.Set("reading", false));
    // Every command is answered; with long tags the answers soon fill the link.
    ASSERT_TRUE(sim.Flood(kFloodCount, "future_command", 1000));
    ASSERT_TRUE(LogCapture::Instance().WaitFor("Failure: Connection timed out", 60.0, mark));
    // The work loop was held at most by one answer's limit: a caller gets through at once.
    const auto probe = std::chrono::steady_clock::now();
    OnLoop([] {});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - probe).count(), 5.0);

    const int since = sim.RecordCount();
    ASSERT_TRUE(sim.Set("reading", true));
    // The usual checks make a new link, which asks for the proxy settings again.
    const Json::Value request = sim.WaitForRequest("get_proxy_settings", 20.0, since);
    ASSERT_TRUE(request.isObject());
    EXPECT_GT(request["conn"].asInt(), 1);
    EXPECT_TRUE(WaitUntil([&] { return controller->GetPipeState() == CDllController::EPS_connected; }));
}

TEST_F(ControllerUnderStress, AnOperationNeverWaitsForAServiceThatStopsReadingAndFailsThroughItsResult)
{
    // A call that waited for its frame comes back only after this limit has failed the link.
    // One that does not wait hands the frame on once it is encoded, and only the little it does
    // after that counts against the limit: ample even on a loaded machine.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::local_send_timeout_ms, "6000");
    StartController();
    LogErrorsOnly();
    ASSERT_TRUE(sim.Set("reading", false));
    // A device id far beyond what the socket buffers of both ends hold, compressed or not.
    std::mt19937 random(7);
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string huge(32 << 20, ' ');
    for (char& c : huge)
        c = letters[random() % (sizeof letters - 1)];

    const size_t mark = LogCapture::Instance().Mark();
    const char* const linkFailed = "Failure: Connection timed out";
    const Json::Value none;
    // A call that waited for the link would come back only after the send limit had failed it.
    const int stuck = controller->ConnectDeviceAsync("node-remote", huge, none, -1);
    EXPECT_FALSE(LogCapture::Instance().Contains(linkFailed, mark)) << "the first call waited for the link";
    const int behind = controller->ConnectDeviceAsync("node-remote", "dev-1", none, -1);
    EXPECT_FALSE(LogCapture::Instance().Contains(linkFailed, mark)) << "the second call waited for the link";
    ASSERT_GT(stuck, 0);
    ASSERT_GT(behind, 0);

    // Both end through their results once the send limit has failed the link.
    for (int id : { stuck, behind }) {
        const Json::Value result = WaitCommandResult(id, 60.0);
        ASSERT_TRUE(result.isObject()) << "no result for command " << id;
        EXPECT_EQ(result["status"].asString(), "timeout");
    }
    EXPECT_TRUE(LogCapture::Instance().Contains(linkFailed, mark));
}

TEST_F(ControllerUnderStress, ALostLinkIsTriedAgainEvery600Ms)
{
    CDllController::Timing timing;  // the real cadence: a 200 ms timer, every third tick while down
    controller->SetTiming(timing);
    controller->EnableEventsQueue(true);
    controller->SetEventCallback(&ControllerFixtureCallback);
    controller->Start();
    ASSERT_TRUE(WaitLinked());
    ASSERT_TRUE(sim.WaitForConnections(1));

    Json::Value close;
    close["mode"] = "close";
    ASSERT_TRUE(sim.Call("accept_mode", close)["ok"].asBool());
    const int since = sim.RecordCount();
    const size_t mark = LogCapture::Instance().Mark();
    ASSERT_TRUE(sim.Close("abrupt"));
    std::vector<double> times;
    Json::Value query = Kind("refused", since);
    for (int i = 0; i < 5; ++i) {
        const Json::Value record = sim.WaitFor(query, 10.0);
        ASSERT_TRUE(record.isObject()) << "attempt " << i;
        times.push_back(record["time"].asDouble());
        query["since"] = record["index"].asInt() + 1;
    }
    double shortest = 1e9;
    for (size_t i = 1; i < times.size(); ++i) {
        const double gap = times[i] - times[i - 1];
        EXPECT_GE(gap, 0.45) << "attempt " << i;
        shortest = std::min(shortest, gap);
    }
    // A busy machine only stretches a gap; the cadence shows in the shortest one.
    EXPECT_LT(shortest, 0.9);
    // Every attempt on the one kept connector and its thread: none was let go (and joined).
    EXPECT_EQ(LogCapture::Instance().Count("TCPConnectorImpl::Terminate", mark, true), 0u)
        << "a connector was made for an attempt";
}

} }
