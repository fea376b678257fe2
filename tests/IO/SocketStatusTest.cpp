/*
 * Checks the traffic totals and the rate text of a socket without any network, using a subclass
 * whose clock and byte counts the test moves by hand. GetStatus gives the totals and compares them
 * with a snapshot from an earlier call, so the order of calls and the clock steps between them
 * decide the text. RateText does the arithmetic and is tested on its own with a table.
 */
#include "IO/Socket.h"

#include <gtest/gtest.h>

namespace {

// A socket whose clock and counters the test sets.
class StatusSocket : public corvanti::IO::Socket
{
public:
    // Called from this constructor's body, where now is already set and the virtual Now() resolves
    // to the override; in the base constructor it would not.
    explicit StatusSocket(int64_t start) : now(start) { StartStatusClock(); }
    int Read(char*, size_t, int*) override { return -1; }
    int Write(const char*, size_t, int*) override { return -1; }
    bool IsOpen() override { return true; }
    void Close() override {}
    int GetType() override { return 1; }
    void Release() override {}
    void Arrived(size_t n) { CountRead(n); }
    void Left(size_t n) { CountWritten(n); }
    int64_t now;

protected:
    int64_t Now() const override { return now; }
};

}

TEST(SocketStatus, RateOverOneSecond)
{
    StatusSocket socket(1000000);
    socket.Arrived(1000);
    socket.now += 1000;
    uint64_t in = 0;
    uint64_t out = 0;
    // 1000 bytes are 8000 bits; over 1000 ms that is 8 kbps.
    EXPECT_EQ("8/0 kbps", socket.GetStatus(in, out, true));
    EXPECT_EQ(1000u, in);
    EXPECT_EQ(0u, out);
}

TEST(SocketStatus, TwiceWithinOneMillisecondLeavesTheSnapshot)
{
    StatusSocket socket(5000);
    socket.Arrived(500);
    socket.Left(250);
    socket.now += 500;
    uint64_t in = 0;
    uint64_t out = 0;
    EXPECT_EQ("8/4 kbps", socket.GetStatus(in, out, true));
    socket.Arrived(1000);
    EXPECT_EQ("", socket.GetStatus(in, out, true)); // same millisecond
    EXPECT_EQ(1500u, in);
    // The total goes from 500 to 1500 over 1000 ms, giving 8. Had the call in between moved the
    // snapshot, those 1000 bytes would be missing.
    socket.now += 1000;
    // The snapshot is still the one of the first call.
    EXPECT_EQ("8/0 kbps", socket.GetStatus(in, out, true));
}

TEST(SocketStatus, NoRateWithoutTrafficOrWhenNotAsked)
{
    StatusSocket socket(0);
    uint64_t in = 9;
    uint64_t out = 9;
    socket.now = 1000;
    // No text, yet both totals are written: the 9s become 0.
    EXPECT_EQ("", socket.GetStatus(in, out, true));
    EXPECT_EQ(0u, in);
    EXPECT_EQ(0u, out);
    socket.Left(4000);
    socket.now = 2000;
    EXPECT_EQ("", socket.GetStatus(in, out, false)); // the snapshot still moves
    socket.now = 3000;
    // The call at 2000 took 4000 into the snapshot, so nothing was sent between 2000 and 3000.
    EXPECT_EQ("", socket.GetStatus(in, out, true));
    EXPECT_EQ(4000u, out);
}

TEST(SocketStatus, RateTextTable)
{
    // The rate is the byte difference times 8 over the milliseconds: (2000 - 1000) * 8 / 500 = 16.
    // 999 bytes in a second give 7.992, cut to 7, and zero milliseconds give an empty text.
    const struct
    {
        uint64_t in, out, lastIn, lastOut;
        int64_t ms;
        const char* text;
    } cases[] = {
        { 1000, 0, 0, 0, 1000, "8/0 kbps" },
        { 0, 1000, 0, 0, 1000, "0/8 kbps" },
        { 2000, 1000, 1000, 0, 500, "16/16 kbps" },
        { 1000000, 0, 0, 0, 1, "8000000/0 kbps" },
        { 999, 0, 0, 0, 1000, "7/0 kbps" }, // truncated
        { 1000, 0, 0, 0, 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, corvanti::IO::Socket::RateText(c.in, c.out, c.lastIn, c.lastOut, c.ms));
}
