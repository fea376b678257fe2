/*
 * Loads transports from many threads and checks that nothing is lost, mixed up, reordered or
 * called back twice. One test sends self-describing messages from eight threads to a peer that
 * parses the stream, another streams a position-dependent pattern both ways, and two more repeat
 * short links and shutdowns under traffic. Callbacks run on other threads and capture locals by
 * reference, so results are atomics or Outcomes, and the transports are shut down before those
 * locals go.
 */
#include "IO/Transport.h"
#include "LogCapture.h"
#include "Outcomes.h"
#include "TlsPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using corvanti::IO::Transport;
namespace test = corvanti::test;

namespace {

// A message: 4-byte length of the payload, 1 byte sender, 4-byte sequence, the payload.
std::string Message(uint8_t sender, uint32_t sequence, uint32_t length)
{
    // The header takes 4 + 1 + 4 = 9 bytes. Lengths are copied in host byte order, which is enough
    // because the same process reads them back.
    std::string m(9 + length, '\0');
    std::memcpy(&m[0], &length, 4);
    m[4] = static_cast<char>(sender);
    std::memcpy(&m[5], &sequence, 4);
    // Each byte depends on sender, sequence and position, so bytes that stray in from another
    // message show up in the comparison.
    for (uint32_t i = 0; i < length; ++i)
        m[9 + i] = static_cast<char>((sender * 31 + sequence + i) & 0xff);
    return m;
}

char PatternAt(uint64_t offset)
{
    // offset * 7 alone would repeat every 256 bytes. The second term breaks that: offset 0 gives 0
    // and offset 256 gives 1, so a block shifted by 256 is noticed.
    return static_cast<char>((offset * 7 + offset / 251) & 0xff);
}

// Keeps one receive outstanding until total bytes came, checking them against the pattern.
struct PatternReceiver
{
    Transport::Ptr transport;
    uint64_t total;
    // Changed by one callback at a time, but atomic because the test's thread reads it too.
    std::atomic<uint64_t> got{0};
    std::atomic<bool> intact{true};
    // Gets one entry when the run ends, whether by reaching total, by an error or by a refused
    // receive.
    Outcomes finished;

    // Each callback asks for the next receive after it has updated got, so offsets follow the
    // stream order. The callback keeps a bare pointer to this object, which must outlive the
    // pending receive.
    void Next()
    {
        const bool accepted = transport->Recv(65536, [this](const char* data, size_t n, int err) {
            const uint64_t at = got;
            for (size_t i = 0; i < n; ++i)
                if (data[i] != PatternAt(at + i))
                    intact = false;
            got = at + n;
            if (err != 0 || got >= total)
                finished.Add(nullptr, 0, err);
            else
                Next();
        });
        // A refused receive gets no callback, so the end is recorded here; otherwise the waiting
        // test would run into its time limit.
        if (!accepted)
            finished.Add(nullptr, 0, -1);
    }
};

}

// Many threads send whole messages at once, with every send form: each arrives whole,
// and each sender's messages arrive in its order.
TEST(TransportStress, ConcurrentSendsKeepEachMessageWhole)
{
    Transport::Ptr transport;
    auto peer = test::TlsPeer::Connect(transport);
    ASSERT_TRUE(peer);
    const int kSenders = 8;
    const uint32_t kMessages = 150;
    uint64_t total = 0;
    // Must use the same length formula as the senders below, or the reader would wait for the
    // wrong number of bytes. Sender 1 with sequence 2 gives (74 + 101) % 3000 = 175, plus 9 is
    // 184.
    for (int s = 0; s < kSenders; ++s)
        for (uint32_t q = 0; q < kMessages; ++q)
            total += 9 + (q * 37 + s * 101) % 3000;

    std::string received;
    // Reads while the senders run. Left until after the joins, full socket buffers could block the
    // senders for good.
    std::thread reader([&] { received = peer->Read(total); });
    std::atomic<int> failures{0};
    Outcomes asyncDone;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (uint32_t q = 0; q < kMessages; ++q) {
                // m ends with each turn of the loop, perhaps before a callback send is written, so
                // that form must not depend on the caller's buffer after it returns.
                const std::string m = Message(static_cast<uint8_t>(s), q, (q * 37 + s * 101) % 3000);
                // The sequence picks the form, so each sender uses each of the three 50 times and
                // switches between them on every message.
                if (q % 3 == 0) {
                    if (transport->Send(m.data(), m.size()) != static_cast<int>(m.size()))
                        ++failures;
                } else if (q % 3 == 1) {
                    int err = -1;
                    if (transport->Send(m.data(), m.size(), err) != static_cast<int>(m.size()) || err != 0)
                        ++failures;
                } else if (!transport->Send(m.data(), m.size(), [&](size_t n, int e) { asyncDone.AddSent(n, e); })) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : senders)
        t.join();
    reader.join();
    EXPECT_EQ(0, failures.load());
    ASSERT_EQ(total, received.size());

    // The sequence number expected next from each sender. Senders may interleave freely, but each
    // one must count up without gaps.
    std::vector<uint32_t> next(kSenders, 0);
    size_t at = 0;
    while (at + 9 <= received.size()) {
        uint32_t length = 0;
        uint32_t sequence = 0;
        std::memcpy(&length, &received[at], 4);
        const uint8_t sender = static_cast<uint8_t>(received[at + 4]);
        std::memcpy(&sequence, &received[at + 5], 4);
        // Checked before sender is used as an index into next.
        ASSERT_LT(sender, kSenders);
        ASSERT_EQ(next[sender], sequence);
        ASSERT_EQ(Message(sender, sequence, length), received.substr(at, 9 + length));
        ++next[sender];
        at += 9 + length;
    }
    EXPECT_EQ(received.size(), at);
    for (int s = 0; s < kSenders; ++s)
        EXPECT_EQ(kMessages, next[s]);
    // A third of the 8 * 150 messages went out with a callback: 400.
    ASSERT_TRUE(asyncDone.WaitFor(kSenders * kMessages / 3));
    uint64_t in = 0;
    uint64_t out = 0;
    // The statistics count the bytes handed to Send, without what TLS adds on the wire.
    transport->GetStatistics(in, out);
    EXPECT_EQ(total, out);
    transport->Shutdown();
}

// Both ends stream at once through one TLS connection each: reads and writes of one
// connection run on two threads at the same time.
TEST(TransportStress, FullDuplexBetweenTwoTransports)
{
    Transport::Ptr a;
    Transport::Ptr b;
    ASSERT_TRUE(test::TransportPair(a, b));
    const uint64_t kTotal = 4 * 1024 * 1024;
    PatternReceiver atA;
    atA.transport = a;
    atA.total = kTotal;
    PatternReceiver atB;
    atB.transport = b;
    atB.total = kTotal;
    // Both receivers start before any data flows, so neither direction can fill up with nobody
    // reading.
    atA.Next();
    atB.Next();

    // Data sent through a arrives at atB and the other way round. The total is 64 whole chunks, so
    // the last one ends exactly at kTotal.
    auto stream = [kTotal](Transport::Ptr to) {
        std::string chunk(65536, '\0');
        for (uint64_t offset = 0; offset < kTotal; offset += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = PatternAt(offset + i);
            // Every fourth chunk uses the form that waits for its result, which limits how much
            // the other three can pile up in the queue.
            if (offset % (4 * chunk.size()) == 0)
                to->Send(chunk.data(), chunk.size());
            else
                to->Send(chunk.data(), chunk.size(), Transport::OnSent());
        }
    };
    std::thread toB(stream, a);
    std::thread toA(stream, b);
    toB.join();
    toA.join();
    ASSERT_TRUE(atA.finished.WaitFor(1));
    ASSERT_TRUE(atB.finished.WaitFor(1));
    EXPECT_EQ(kTotal, atA.got.load());
    EXPECT_EQ(kTotal, atB.got.load());
    EXPECT_TRUE(atA.intact.load());
    EXPECT_TRUE(atB.intact.load());
    EXPECT_EQ(0, atA.finished.List()[0].err);
    EXPECT_EQ(Transport::Incoming, b->GetDirection());
    a->Shutdown();
    b->Shutdown();
}

// Handshakes and short exchanges on many threads at once: the TLS library is shared by all.
TEST(TransportStress, ManyLinksOnManyThreads)
{
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // 8 threads with 6 links each make the 48 expected at the end. A pair that fails to
        // connect is skipped and so shows up as a missing one.
        threads.emplace_back([&] {
            for (int i = 0; i < 6; ++i) {
                Transport::Ptr a;
                Transport::Ptr b;
                if (!test::TransportPair(a, b))
                    continue;
                // The callbacks hold a reference to this local, so both transports are shut down
                // before the turn ends.
                Outcomes got;
                b->RecvExact(4, [&](const char* d, size_t n, int e) { got.Add(d, n, e); });
                a->RecvExact(4, [&](const char* d, size_t n, int e) { got.Add(d, n, e); });
                a->Send("ping", 4);
                b->Send("pong", 4);
                // Either side may finish first, so only the errors are checked and not which entry
                // holds which text.
                if (got.WaitFor(2) && got.List()[0].err == 0 && got.List()[1].err == 0)
                    ++good;
                a->Shutdown();
                b->Shutdown();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(48, good.load());
}

// Operations pour in from several threads while the transport shuts down: every accepted
// operation calls back exactly once, and nothing calls back after Shutdown returns.
TEST(TransportStress, ShutdownInTheMiddleOfTraffic)
{
    for (int round = 0; round < 15; ++round) {
        Transport::Ptr a;
        Transport::Ptr b;
        ASSERT_TRUE(test::TransportPair(a, b));
        std::atomic<int> accepted{0};
        std::atomic<int> called{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // The text stays alive for the whole loop. Even threads send it, odd ones receive
                // 512 bytes at most.
                const std::string bytes(1000 + t, 'z');
                while (!stop) {
                    bool ok = false;
                    if (t % 2 == 0)
                        ok = a->Send(bytes.data(), bytes.size(), [&](size_t, int) { ++called; });
                    else
                        ok = a->Recv(512, [&](const char*, size_t, int) { ++called; });
                    // Counted after the call returns, so a callback may be counted before its own
                    // operation. The two numbers are therefore compared only after the threads
                    // have joined.
                    if (ok)
                        ++accepted;
                    else
                        break;
                }
            });
        }
        // Gives the receiving threads something to read; the temporary string is gone after this
        // statement.
        b->Send(std::string(200000, 'y').data(), 200000, Transport::OnSent());
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5)); // vary the moment
        WithinTimeLimit("Shutdown", [&] { a->Shutdown(); });
        // Taken the moment Shutdown returns. If it still equals the final count after the joins,
        // no callback ran later.
        const int calledAtShutdown = called;
        stop = true;
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(accepted.load(), calledAtShutdown);
        EXPECT_EQ(accepted.load(), called.load());
        b->Shutdown();
    }
}
