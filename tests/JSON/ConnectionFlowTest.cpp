// The connection under a peer that floods it, stops reading or goes silent while the owner's
// loop is busy: bounded memory, bounded waits, nothing received lost.

#include "JSON/FrameCodec.h"
#include "ResidentMemory.h"
#include "SimConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

using corvanti::JSON::ConnectionLimits;
using corvanti::JSON::FrameCodec;
using corvanti::testing::ResidentBytes;
using corvanti::testing::SimConnectionTest;

namespace {

Json::Value Kind(const char* kind)
{
    Json::Value query;
    query["kind"] = kind;
    return query;
}

} // namespace

TEST_F(SimConnectionTest, ReadingPausesAtTheBacklogBoundAndNothingIsLost)
{
    ConnectionLimits limits;
    limits.maxBacklogMessages = 8;
    ASSERT_NO_FATAL_FAILURE(Open(limits));
    auto release = HoldLoop();
    // About 20 MB: far more than the socket buffers hold, so the simulator can only write it
    // all if this side reads without bound.
    const int count = 5000;
    const int pad = 4000;
    ASSERT_TRUE(sim.Flood(count, "flooding", pad));
    ASSERT_TRUE(sim.WaitFor(Kind("write_stalled"), 30.0).isObject()) << "the receive side never stopped reading";
    // Eight messages wait for the loop; at most one more frame was taken in.
    EXPECT_LE(BytesRead(), 10u * (pad + 64));
    EXPECT_EQ(requests.Size(), 0u);

    release->set_value();
    ASSERT_TRUE(requests.WaitForCount(count, 60.0));
    const auto received = requests.Items();
    for (int i = 0; i < count; ++i) {
        const std::string prefix = "flood-" + std::to_string(i) + "-";
        ASSERT_EQ(received[i].tag.substr(0, prefix.size()), prefix) << "in order, none lost";
    }
    Drain();
    EXPECT_EQ(errors.Size(), 0u);
}

TEST_F(SimConnectionTest, KeepAliveFailsASilentLinkWhileTheOwnersLoopIsBusy)
{
    ConnectionLimits limits;
    limits.keepAliveSecond = boost::chrono::milliseconds(100);
    ASSERT_NO_FATAL_FAILURE(Open(limits));
    ASSERT_TRUE(sim.Set("echo_pings", false));
    const size_t mark = log.Mark();
    auto release = HoldLoop();
    connection->Ping(boost::chrono::seconds(1), true);
    // The owner's loop is held all along: the time-out fires anyway and the link is failed.
    ASSERT_TRUE(log.WaitFor("no answer to the keep-alive in time", 10.0, mark));
    ASSERT_TRUE(log.WaitFor("Transport was marked as inactive", 10.0, mark));
    EXPECT_FALSE(connection->Send(Message("late")));
    // The owner hears of it once its loop is free again.
    EXPECT_EQ(errors.Size(), 0u);
    release->set_value();
    ASSERT_TRUE(errors.WaitForCount(1));
    EXPECT_EQ(errors.Items().front().value(), ETIMEDOUT);
}

TEST_F(SimConnectionTest, AFrameNotWrittenInTimeFailsTheLinkWithTimeOut)
{
    ConnectionLimits limits;
    limits.sendTimeout = boost::chrono::milliseconds(300);
    ASSERT_NO_FATAL_FAILURE(Open(limits));
    ASSERT_TRUE(sim.Set("reading", false));
    Json::Value big = Message("bulk", "b-1");
    // Random-looking text, so that compression does not shrink the frame much.
    std::string noise(1 << 20, 'a');
    uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>('!' + (state >> 16) % 90);
    }
    big["noise"] = noise;
    const size_t mark = log.Mark();
    bool sent = true;
    int frames = 0;
    double slowest = 0;
    while (sent && frames < 200) {
        const auto start = std::chrono::steady_clock::now();
        sent = connection->Send(big);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++frames;
    }
    ASSERT_FALSE(sent) << "a peer that reads nothing took " << frames << " frames";
    // The limit and some slack for a loaded machine, never an unbounded wait.
    EXPECT_LT(slowest, 5.0);
    EXPECT_TRUE(log.Contains("Failure: Connection timed out", mark));
    ASSERT_TRUE(errors.WaitForCount(1));
    EXPECT_EQ(errors.Items().front().value(), ETIMEDOUT);
    EXPECT_FALSE(connection->Send(Message("after")));
}

TEST_F(SimConnectionTest, AnAnnouncedLengthCostsNoMemoryBeforeItsBytesCome)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    uint8_t header[FrameCodec::HeaderSize];
    FrameCodec::WriteLength(63u << 20, header);
    const int64_t before = ResidentBytes();
    ASSERT_TRUE(sim.SendRaw(std::string(reinterpret_cast<char*>(header), sizeof header) + "\x03"));
    // The length and the format byte are in; the receive now waits for the other 63 MB.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (BytesRead() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(BytesRead(), 5u);
    EXPECT_LT(ResidentBytes() - before, 16 << 20);
    EXPECT_EQ(requests.Size(), 0u);
    EXPECT_EQ(errors.Size(), 0u);
}
