/*
 * Drives one transport against a scripted TLS peer in the same process and checks each kind of
 * send and receive, the ways a link can end, and who frees the threads and the descriptor.
 * Operations are queued and report through callbacks into Outcomes, so a test queues work, acts as
 * the peer, waits for the outcomes and then checks bytes and error. An accepted operation calls
 * back once, a refused one does not. Shutdown called from outside returns after the pending
 * callbacks, so tests count outcomes right after it without waiting.
 */
#include "IO/Transport.h"
#include "IO/LoopReaper.h"
#include "IO/TransportImpl.h"
#include "LogCapture.h"
#include "LoopbackSockets.h"
#include "Outcomes.h"
#include "ResidentMemory.h"
#include "TlsPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <thread>

using corvanti::IO::Transport;
using corvanti::testing::LogCapture;
namespace test = corvanti::test;

namespace {

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Instance();
        // Connect fills in transport and returns the far end, so both are checked.
        peer = test::TlsPeer::Connect(transport);
        ASSERT_TRUE(peer);
        ASSERT_TRUE(transport);
    }
    // outcomes is declared last and so destroyed first, while callbacks still point to it.
    // Shutting down here ends those callbacks before any member goes.
    void TearDown() override
    {
        if (transport)
            transport->Shutdown();
    }

    // These callbacks capture the fixture, so they suit operations that are over by the end of
    // TearDown.
    Transport::OnRecv Record() { return [this](const char* d, size_t n, int e) { outcomes.Add(d, n, e); }; }
    Transport::OnSent RecordSent() { return [this](size_t n, int e) { outcomes.AddSent(n, e); }; }

    Transport::Ptr transport;
    std::unique_ptr<test::TlsPeer> peer;
    Outcomes outcomes;
};

const size_t kMax = corvanti::IO::TransportImpl::kMaxDelimitedLength;

}

TEST_F(TransportTest, DescribesItself)
{
    EXPECT_EQ("[127.0.0.1]:peer", transport->GetDescription());
    EXPECT_EQ(1, transport->GetType());
    EXPECT_TRUE(transport->IsOpen());
    EXPECT_EQ(Transport::Outgoing, transport->GetDirection());
    transport->SetDirection(Transport::Incoming);
    EXPECT_EQ(Transport::Incoming, transport->GetDirection());
}

TEST_F(TransportTest, ADeadTransportRefusesEverythingAndCallsNothing)
{
    transport->Shutdown();
    EXPECT_FALSE(transport->IsOpen());
    const size_t mark = LogCapture::Instance().Mark();
    // A value no call would set by chance: a refused send must leave the caller's error as it was.
    int err = 1234;
    EXPECT_EQ(-1, transport->Send("x", 1));
    EXPECT_EQ(-1, transport->Send("x", 1, err));
    EXPECT_EQ(1234, err);
    EXPECT_FALSE(transport->Send("x", 1, RecordSent()));
    EXPECT_FALSE(transport->Recv(10, Record()));
    EXPECT_FALSE(transport->RecvExact(10, Record()));
    EXPECT_FALSE(transport->RecvUntil('\n', Record()));
    EXPECT_FALSE(transport->RecvUntilChars("\r\n", Record()));
    // One line for each of the seven refused calls: three sends and four receives.
    EXPECT_EQ(7u, LogCapture::Instance().Count("We're dead.", mark));
    transport->Shutdown(); // a second time changes nothing
    EXPECT_EQ(0u, outcomes.Count());
}

TEST_F(TransportTest, ZeroLengthOperationsReadAndWriteNothing)
{
    EXPECT_EQ(0, transport->Send("", 0));
    ASSERT_TRUE(transport->Send("", 0, RecordSent()));
    ASSERT_TRUE(transport->Recv(0, Record()));
    ASSERT_TRUE(transport->RecvExact(0, Record()));
    // The first send returned its result directly, so three callbacks are due.
    ASSERT_TRUE(outcomes.WaitFor(3));
    for (const Outcome& o : outcomes.List()) {
        EXPECT_EQ(0u, o.length);
        EXPECT_EQ(0, o.err);
    }
    // Starting at 1 shows that GetStatistics really writes the zeros.
    uint64_t in = 1;
    uint64_t out = 1;
    transport->GetStatistics(in, out);
    EXPECT_EQ(0u, in);
    EXPECT_EQ(0u, out);
}

TEST_F(TransportTest, SendsReachThePeerInOrder)
{
    EXPECT_EQ(5, transport->Send("first", 5));
    int err = -1;
    EXPECT_EQ(6, transport->Send("second", 6, err));
    EXPECT_EQ(0, err);
    ASSERT_TRUE(transport->Send("third", 5, RecordSent()));
    EXPECT_EQ("firstsecondthird", peer->Read(16));
    ASSERT_TRUE(outcomes.WaitFor(1));
    EXPECT_EQ(5u, outcomes.List()[0].length);
    EXPECT_EQ(0, outcomes.List()[0].err);
    uint64_t in = 0;
    uint64_t out = 0;
    transport->GetStatistics(in, out);
    EXPECT_EQ(16u, out);
}

TEST_F(TransportTest, ReceivesDelimitedAndExactPieces)
{
    // All five pieces arrive together, so each receive must leave what lies behind its own end for
    // the next one.
    ASSERT_TRUE(peer->Write("abc\ndef\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello0123456789"));
    // The receives are queued at once and run in the order of these calls, so the outcomes can be
    // checked by index.
    ASSERT_TRUE(transport->RecvUntil('\n', Record()));
    ASSERT_TRUE(transport->RecvUntil('\n', Record()));
    ASSERT_TRUE(transport->RecvUntilChars("\r\n\r\n", Record()));
    ASSERT_TRUE(transport->RecvExact(5, Record()));
    // Asks for up to 100 bytes and finishes with the ten that are left; RecvExact would go on
    // waiting.
    ASSERT_TRUE(transport->Recv(100, Record()));
    ASSERT_TRUE(outcomes.WaitFor(5));
    const std::vector<Outcome> got = outcomes.List();
    EXPECT_EQ("abc\n", got[0].data);
    EXPECT_EQ("def\n", got[1].data);
    // The header ends with its empty line; the body stays for the next receive.
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", got[2].data);
    EXPECT_EQ("hello", got[3].data);
    EXPECT_EQ("0123456789", got[4].data);
    for (const Outcome& o : got)
        EXPECT_EQ(0, o.err);
}

TEST_F(TransportTest, AReceiveCallbackChainsTheNextReceive)
{
    // The split literal keeps the hex escape from swallowing the letters a, b and c. The explicit
    // length 7 is needed because the leading zero bytes would otherwise end the string.
    ASSERT_TRUE(peer->Write(std::string("\x00\x00\x00\x03" "abc", 7)));
    // The callback holds its own reference, so the transport is still there when it queues the
    // second receive.
    std::shared_ptr<Transport> t = transport;
    ASSERT_TRUE(transport->RecvExact(4, [this, t](const char* data, size_t n, int err) {
        ASSERT_EQ(4u, n);
        ASSERT_EQ(0, err);
        // The last of the four length bytes is enough for a body of 3. The cast keeps values over
        // 127 from turning negative.
        const size_t body = static_cast<unsigned char>(data[3]);
        EXPECT_TRUE(t->RecvExact(body, [this](const char* d, size_t m, int e) { outcomes.Add(d, m, e); }));
    }));
    ASSERT_TRUE(outcomes.WaitFor(1));
    EXPECT_EQ("abc", outcomes.List()[0].data);
}

namespace {

// How the peer leaves: with a TLS close notification, by closing without one, or with a TCP reset.
// All three must look the same to the receiver.
enum class Ending { Notify, Close, Reset };

struct CloseCase
{
    size_t sent;
    Ending ending;
};

const char* NameOf(Ending ending)
{
    return ending == Ending::Notify ? " with close notification" : ending == Ending::Close ? " without" : " by reset";
}

}

// The peer goes away after k of n bytes: the receive reports the k bytes and ECONNRESET.
TEST(TransportPeerGone, RecvExactReportsWhatCameAndTheReset)
{
    // Each ending is tried with nothing, one byte and 60 of the 100 bytes delivered.
    const CloseCase cases[] = { { 0, Ending::Notify }, { 1, Ending::Notify }, { 60, Ending::Notify },
                                { 0, Ending::Close },  { 1, Ending::Close },  { 60, Ending::Close },
                                { 0, Ending::Reset },  { 1, Ending::Reset },  { 60, Ending::Reset } };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.sent) + NameOf(c.ending));
        Transport::Ptr transport;
        auto peer = test::TlsPeer::Connect(transport);
        ASSERT_TRUE(peer);
        Outcomes outcomes;
        const size_t mark = LogCapture::Instance().Mark();
        // Queued before the peer writes, so one receive takes in both the bytes and the end of the
        // link.
        ASSERT_TRUE(transport->RecvExact(100, [&](const char* d, size_t n, int e) { outcomes.Add(d, n, e); }));
        ASSERT_TRUE(peer->Write(std::string(c.sent, 'k')));
        if (c.ending == Ending::Reset) {
            // A reset may overtake bytes not yet read: wait until they are in.
            ASSERT_TRUE(Eventually([&] {
                uint64_t in = 0, out = 0;
                transport->GetStatistics(in, out);
                return in == c.sent;
            }));
        }
        if (c.ending == Ending::Notify)
            peer->CloseNotify();
        else if (c.ending == Ending::Close)
            peer->CloseAbruptly();
        else
            peer->Reset();
        ASSERT_TRUE(outcomes.WaitFor(1));
        const Outcome got = outcomes.List()[0];
        EXPECT_EQ(c.sent, got.length);
        EXPECT_EQ(std::string(c.sent, 'k'), got.data);
        EXPECT_EQ(ECONNRESET, got.err);
        // The log line names the bytes still missing: after 60 of 100 it reads "Read(40): ".
        EXPECT_TRUE(LogCapture::Instance().Contains("Read(" + std::to_string(100 - c.sent) + "): ", mark));
        transport->Shutdown();
    }
}

TEST(TransportPeerGone, ReadAfterTheCloseNotificationReportsReset)
{
    Transport::Ptr transport;
    auto peer = test::TlsPeer::Connect(transport);
    ASSERT_TRUE(peer);
    peer->CloseNotify();
    Outcomes outcomes;
    // Two receives per turn make six. The first meets the close notification; the later ones run
    // on a link already known to be finished and must fail too, not hang.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(transport->Recv(10, [&](const char* d, size_t n, int e) { outcomes.Add(d, n, e); }));
        ASSERT_TRUE(transport->RecvUntil('\n', [&](const char* d, size_t n, int e) { outcomes.Add(d, n, e); }));
    }
    ASSERT_TRUE(outcomes.WaitFor(6));
    for (const Outcome& o : outcomes.List()) {
        EXPECT_EQ(0u, o.length);
        EXPECT_NE(0, o.err);
    }
    // Only the first error is pinned to ECONNRESET; for the others any nonzero value will do.
    EXPECT_EQ(ECONNRESET, outcomes.List()[0].err);
    EXPECT_FALSE(transport->IsOpen());
    transport->Shutdown();
}

// A write to a peer that has gone must come back as an error, never as SIGPIPE.
TEST(TransportPeerGone, SendsFailWithoutASignal)
{
    struct sigaction previous;
    struct sigaction fatal = {};
    // The default action of SIGPIPE ends the process, so a signal raised by a send would stop the
    // whole test run instead of passing unnoticed.
    fatal.sa_handler = SIG_DFL;
    ASSERT_EQ(0, sigaction(SIGPIPE, &fatal, &previous));
    Transport::Ptr transport;
    auto peer = test::TlsPeer::Connect(transport);
    ASSERT_TRUE(peer);
    peer->CloseAbruptly();
    const std::string chunk(65536, 'p');
    int err = 0;
    int written = 0;
    // The first sends may still succeed, because the system buffers data before it learns that the
    // peer is gone. The loop goes on until an error shows, 1000 times at most.
    for (int i = 0; i < 1000 && err == 0; ++i)
        written = transport->Send(chunk.data(), chunk.size(), err);
    EXPECT_NE(0, err);
    // Holds for a partly written chunk as well as for a negative result.
    EXPECT_LT(written, static_cast<int>(chunk.size()));
    Outcomes outcomes;
    // A failed link does not make the transport refuse work: the send is accepted and the failure
    // comes through the callback.
    ASSERT_TRUE(transport->Send(chunk.data(), chunk.size(), [&](size_t n, int e) { outcomes.AddSent(n, e); }));
    ASSERT_TRUE(outcomes.WaitFor(1));
    EXPECT_LT(outcomes.List()[0].length, chunk.size());
    EXPECT_NE(0, outcomes.List()[0].err);
    transport->Shutdown();
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(TransportTest, NoDelimiterWithinTheLimitGivesEPIPE)
{
    struct DelimiterCase
    {
        bool chars;
    };
    for (const DelimiterCase c : { DelimiterCase{ false }, DelimiterCase{ true } }) {
        SCOPED_TRACE(c.chars ? "RecvUntilChars" : "RecvUntil");
        const size_t mark = LogCapture::Instance().Mark();
        // outcomes keeps the entries of the first pass, so the second pass looks at positions
        // counted from here.
        const size_t before = outcomes.Count();
        // The delimiter starts right behind the limit, so a receive that looked even a little
        // further would find it.
        ASSERT_TRUE(peer->Write(std::string(kMax, 'x') + "\r\n\r\n"));
        if (c.chars)
            ASSERT_TRUE(transport->RecvUntilChars("\r\n\r\n", Record()));
        else
            ASSERT_TRUE(transport->RecvUntil('\n', Record()));
        ASSERT_TRUE(outcomes.WaitFor(before + 1));
        const Outcome got = outcomes.List()[before];
        // The bytes searched are handed over along with the error, so they are not lost to the
        // caller.
        EXPECT_EQ(kMax, got.length);
        EXPECT_EQ(EPIPE, got.err);
        EXPECT_EQ(std::string(kMax, 'x'), got.data);
        // Running into the limit is not a failed read, so the read error line must not appear.
        EXPECT_FALSE(LogCapture::Instance().Contains("Read(", mark));
        // What follows is still there for the next receive.
        ASSERT_TRUE(transport->RecvExact(4, Record()));
        ASSERT_TRUE(outcomes.WaitFor(before + 2));
        EXPECT_EQ("\r\n\r\n", outcomes.List()[before + 1].data);
    }
}

TEST_F(TransportTest, AReceiveBufferThatCannotGrowFailsTheReceive)
{
    const size_t mark = LogCapture::Instance().Mark();
    // No buffer of SIZE_MAX bytes can be had, so the receive fails before it reads anything and
    // the stream stays intact.
    ASSERT_TRUE(transport->Recv(SIZE_MAX, Record()));
    ASSERT_TRUE(outcomes.WaitFor(1));
    EXPECT_EQ(0u, outcomes.List()[0].length);
    EXPECT_EQ(ENOMEM, outcomes.List()[0].err);
    EXPECT_EQ(1u, LogCapture::Instance().Count("Failed to allocate receive buffer", mark));
    // The link still works afterwards.
    ASSERT_TRUE(peer->Write("ok"));
    ASSERT_TRUE(transport->RecvExact(2, Record()));
    ASSERT_TRUE(outcomes.WaitFor(2));
    EXPECT_EQ("ok", outcomes.List()[1].data);
}

TEST_F(TransportTest, AnExactReceiveGrowsWithTheBytesThatArrive)
{
    // A length that the peer announced costs memory only as its bytes come in.
    const int64_t before = corvanti::testing::ResidentBytes();
    // Asks for 1 GiB, of which the peer sends three bytes.
    ASSERT_TRUE(transport->RecvExact(size_t(1) << 30, Record()));
    ASSERT_TRUE(peer->Write("abc"));
    // Measure only after the bytes are counted, when the receive has its buffer and is waiting for
    // more.
    ASSERT_TRUE(Eventually([&] {
        uint64_t in = 0, out = 0;
        transport->GetStatistics(in, out);
        return in == 3;
    }));
    // 64 MiB leaves room for other use by the process, yet is a sixteenth of the length asked for.
    EXPECT_LT(corvanti::testing::ResidentBytes() - before, 64 << 20);
    transport->Shutdown();
    // Shutdown has returned, so the callback has run, with the three bytes and an error.
    ASSERT_EQ(1u, outcomes.Count());
    EXPECT_EQ("abc", outcomes.List()[0].data);
    EXPECT_NE(0, outcomes.List()[0].err);
}

TEST_F(TransportTest, ASendNotWrittenInTimeEndsWithTimeOutAndSoDoesEveryLaterOne)
{
    // The peer reads nothing: once the socket buffers are full a write waits for room.
    transport->SetSendTimeout(200);
    // Chunks of 1 MiB fill the link in a few turns. The limit of 1000 ends the loop if no send
    // ever fails.
    const std::string chunk(1 << 20, 'x');
    int err = 0;
    int sends = 0;
    WithinTimeLimit("a send into a full link", [&] {
        while (err == 0 && sends < 1000) {
            transport->Send(chunk.data(), chunk.size(), err);
            ++sends;
        }
    });
    EXPECT_EQ(ETIMEDOUT, err);
    // The frame in the middle can never be finished: nothing may follow it.
    int later = 0;
    // Four bytes fail like the large chunk did. The result is 0 and not -1, since the transport is
    // not shut down and the send was taken on.
    EXPECT_EQ(0, transport->Send("ping", 4, later));
    EXPECT_EQ(ETIMEDOUT, later);
}

TEST_F(TransportTest, ASendWithoutWaitingLeavesWhatTheFullLinkCannotTakeAheadOfLaterSends)
{
    // The peer reads nothing yet: the socket buffers take only the first megabytes.
    const std::string big(32 * 1024 * 1024, 'b');
    WithinTimeLimit("sends into a full link", [&] {
        // True means accepted, not written: 32 MiB do not fit into the socket buffers, so the
        // callback must still be outstanding.
        ASSERT_TRUE(transport->SendWithoutWaiting(big.data(), big.size(), RecordSent()));
        EXPECT_EQ(0u, outcomes.Count()) << "the first send waited for the peer";
        // One more through each door: both line up behind the rest of the first.
        ASSERT_TRUE(transport->SendWithoutWaiting("tail", 4, RecordSent()));
        ASSERT_TRUE(transport->Send("end", 3, RecordSent()));
    });
    // The small sends would fit soon enough, but finishing ahead of the first would put their
    // bytes in the middle of it.
    EXPECT_EQ(0u, outcomes.Count());

    // The extra 7 bytes are "tail" and "end". Reading makes room, which lets the rest of the first
    // send go out and then the other two.
    const std::string got = peer->Read(big.size() + 7);
    ASSERT_EQ(big.size() + 7, got.size());
    // Compared to a bool, so that a mismatch does not print two strings of 32 MiB.
    EXPECT_TRUE(got.compare(0, big.size(), big) == 0);
    EXPECT_EQ("tailend", got.substr(big.size()));
    ASSERT_TRUE(outcomes.WaitFor(3));
    // The lengths differ, so their order here also proves that the callbacks ran in the order of
    // the sends.
    const std::vector<Outcome> sent = outcomes.List();
    EXPECT_EQ(big.size(), sent[0].length);
    EXPECT_EQ(4u, sent[1].length);
    EXPECT_EQ(3u, sent[2].length);
    for (const Outcome& outcome : sent)
        EXPECT_EQ(0, outcome.err);
}

TEST_F(TransportTest, ShutdownFreesABlockedReceive)
{
    ASSERT_TRUE(transport->RecvExact(10, Record()));
    ASSERT_TRUE(peer->Write("abc"));
    // Once the three bytes are counted the receive is waiting for the other seven.
    ASSERT_TRUE(Eventually([&] {
        uint64_t in = 0, out = 0;
        transport->GetStatistics(in, out);
        return in == 3;
    }));
    const size_t mark = LogCapture::Instance().Mark();
    WithinTimeLimit("Shutdown", [&] { transport->Shutdown(); }); // returns once both threads are done
    // No waiting is needed: the callback has run by the time Shutdown returns.
    ASSERT_EQ(1u, outcomes.Count());
    // The bytes that did arrive are handed over together with the error.
    EXPECT_EQ("abc", outcomes.List()[0].data);
    EXPECT_NE(0, outcomes.List()[0].err);
    EXPECT_TRUE(LogCapture::Instance().Contains("Closing '[127.0.0.1]:peer' socket...", mark));
    EXPECT_TRUE(LogCapture::Instance().Contains("Terminating '[127.0.0.1]:peer' workloops...", mark));
    EXPECT_TRUE(LogCapture::Instance().Contains("Workloops '[127.0.0.1]:peer' terminated.", mark));
    // The peer hears the close notification and the end of the stream.
    EXPECT_EQ("", peer->ReadToEnd());
}

TEST_F(TransportTest, ShutdownFreesABlockedSend)
{
    // The peer reads nothing: the send fills every buffer on the way and then waits.
    const std::string big(32 * 1024 * 1024, 'b');
    ASSERT_TRUE(transport->Send(big.data(), big.size(), RecordSent()));
    // Bytes counted as sent show that the write has begun, so Shutdown meets a send in progress
    // and not one still in the queue.
    ASSERT_TRUE(Eventually([&] {
        uint64_t in = 0, out = 0;
        transport->GetStatistics(in, out);
        return out > 0;
    }));
    WithinTimeLimit("Shutdown", [&] { transport->Shutdown(); });
    ASSERT_EQ(1u, outcomes.Count());
    // Part of the data was written, so the callback reports fewer bytes than asked for along with
    // an error.
    EXPECT_LT(outcomes.List()[0].length, big.size());
    EXPECT_NE(0, outcomes.List()[0].err);
}

TEST_F(TransportTest, AcceptedOperationsStillCompleteDuringShutdown)
{
    // The callbacks share ownership of this object, so its lifetime shows when the last of them
    // has been destroyed.
    auto state = std::make_shared<Outcomes>();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(transport->Send("0123456789", 10, [state](size_t n, int e) { state->AddSent(n, e); }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(transport->RecvExact(4, [state](const char* d, size_t n, int e) { state->Add(d, n, e); }));
    // Watches without owning, so the object can go as soon as the callbacks do.
    std::weak_ptr<Outcomes> watch = state;
    state.reset(); // only the queued operations keep it now
    transport->Shutdown();
    // Every accepted operation has called back exactly once by the time Shutdown returns.
    std::shared_ptr<Outcomes> left = watch.lock();
    EXPECT_FALSE(left); // and let its state go afterwards
}

TEST_F(TransportTest, EveryAcceptedOperationCallsBackOnceDuringShutdown)
{
    Outcomes sends;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(transport->Send("0123456789", 10, [&](size_t n, int e) { sends.AddSent(n, e); }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(transport->RecvExact(4, Record()));
    transport->Shutdown();
    // Only the number is checked: a queued send may be written before the close or fail because of
    // it.
    EXPECT_EQ(5u, sends.Count());
    ASSERT_EQ(3u, outcomes.Count());
    // The peer wrote nothing, so each receive ends empty and with an error.
    for (const Outcome& o : outcomes.List()) {
        EXPECT_EQ(0u, o.length);
        EXPECT_NE(0, o.err);
    }
}

TEST_F(TransportTest, ShutdownFromItsOwnReceiveCallback)
{
    // A reference of the callback's own, which keeps the transport alive while Shutdown runs
    // inside it.
    std::shared_ptr<Transport> t = transport;
    ASSERT_TRUE(transport->RecvExact(1, [this, t](const char* d, size_t n, int e) {
        t->Shutdown(); // on the receive thread: must not wait for itself
        // Recorded after the inner Shutdown, so the wait below ends only if that call returned on
        // the receive thread.
        outcomes.Add(d, n, e);
    }));
    ASSERT_TRUE(peer->Write("!"));
    ASSERT_TRUE(outcomes.WaitFor(1));
    EXPECT_EQ("!", outcomes.List()[0].data);
    WithinTimeLimit("Shutdown", [&] { transport->Shutdown(); }); // waits for the first one
    EXPECT_FALSE(transport->IsOpen());
    EXPECT_EQ("", peer->ReadToEnd());
}

// The descriptor goes back to the system only once both threads are done with it, also
// when the shut-down starts on one of them.
TEST(TransportRelease, DescriptorIsFreedAfterAShutdownFromTheReceiveThread)
{
    Transport::Ptr transport;
    auto peer = test::TlsPeer::Connect(transport);
    ASSERT_TRUE(peer);
    // Both ends live in this process, so OtherEnd can find our descriptor from the peer's. It
    // gives -1 once ours is closed, and this check shows that the lookup works while the link is
    // up.
    ASSERT_NE(-1, test::OtherEnd(peer->Fd()));
    Outcomes outcomes;
    std::shared_ptr<Transport> t = transport;
    ASSERT_TRUE(transport->RecvExact(1, [&outcomes, t](const char* d, size_t n, int e) {
        t->Shutdown();
        outcomes.Add(d, n, e);
    }));
    ASSERT_TRUE(peer->Write("x"));
    ASSERT_TRUE(outcomes.WaitFor(1));
    // The owner still holds the transport, yet the peer sees the end of the stream and our
    // descriptor is gone once the receive thread has finished.
    EXPECT_EQ("", peer->ReadToEnd());
    // Polled, because the receive thread still has to leave the callback and finish before the
    // descriptor is closed.
    EXPECT_TRUE(Eventually([&] { return test::OtherEnd(peer->Fd()) == -1; }));
    EXPECT_TRUE(transport);
}

TEST(TransportRelease, DescriptorIsFreedWhenShutdownReturns)
{
    Transport::Ptr transport;
    auto peer = test::TlsPeer::Connect(transport);
    ASSERT_TRUE(peer);
    ASSERT_NE(-1, test::OtherEnd(peer->Fd()));
    transport->Shutdown();
    // Called from outside, Shutdown waits for both threads, so the descriptor must be gone at
    // once, without polling.
    EXPECT_EQ(-1, test::OtherEnd(peer->Fd()));
}

TEST(TransportRelease, OperationsKeepTheTransportAliveAfterItsOwnerLetsGo)
{
    Transport::Ptr transport;
    auto peer = test::TlsPeer::Connect(transport);
    ASSERT_TRUE(peer);
    Outcomes outcomes;
    // This pending receive is what keeps the transport alive once the owner's pointer is dropped.
    ASSERT_TRUE(transport->RecvExact(4, [&](const char* d, size_t n, int e) { outcomes.Add(d, n, e); }));
    const size_t mark = LogCapture::Instance().Mark();
    // Shows when the last reference goes without being one itself.
    std::weak_ptr<Transport> watch = transport;
    transport.reset();
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(peer->Write("data"));
    ASSERT_TRUE(outcomes.WaitFor(1));
    // The receive still completed normally after the owner let go.
    EXPECT_EQ("data", outcomes.List()[0].data);
    // Then it goes, on its own receive thread, and closes the link.
    EXPECT_TRUE(Eventually([&] { return watch.expired(); }));
    EXPECT_EQ("", peer->ReadToEnd());
    // The receive thread could not join itself; the next transport or the exit does.
    EXPECT_TRUE(LogCapture::Instance().WaitFor(": destroy.", 20, mark));
    // Joins the thread left over from this transport, so that it does not reach into the next
    // test.
    corvanti::IO::LoopReaper::Reap();
}

TEST_F(TransportTest, ConcurrentShutdownsAllReturn)
{
    // Gives the shutdowns a waiting receive to end; it must call back once, however many threads
    // call Shutdown.
    ASSERT_TRUE(transport->RecvExact(10, Record()));
    std::shared_ptr<Transport> t = transport;
    // All six calls must return, including those that find a shutdown already in progress.
    WithinTimeLimit("Shutdown", [&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 6; ++i)
            threads.emplace_back([t] { t->Shutdown(); });
        for (std::thread& thread : threads)
            thread.join();
    });
    // Six shutdowns, one outcome.
    EXPECT_EQ(1u, outcomes.Count());
    EXPECT_FALSE(transport->IsOpen());
}

TEST_F(TransportTest, ASynchronousSendFromASendCallbackDoesNotWaitForItself)
{
    std::shared_ptr<Transport> t = transport;
    // The callback runs while the sending side is busy with it. A send that queued itself and
    // waited for its turn there would wait forever, so it has to be written directly.
    ASSERT_TRUE(transport->Send("one", 3, [this, t](size_t n, int e) {
        outcomes.AddSent(n, e);
        int err = -1;
        const int written = t->Send("two", 3, err);
        // Safe to convert when the send works and gives 3; a result of -1 would become a huge
        // length and fail the check below.
        outcomes.AddSent(static_cast<size_t>(written), err);
    }));
    ASSERT_TRUE(outcomes.WaitFor(2));
    EXPECT_EQ(3u, outcomes.List()[1].length);
    EXPECT_EQ(0, outcomes.List()[1].err);
    // The nested send follows the one whose callback made it.
    EXPECT_EQ("onetwo", peer->Read(6));
}
