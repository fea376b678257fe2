/*
 * Drives CreateSSLTransport over loopback against an OpenSSL server that offers only anonymous
 * Diffie-Hellman, a listener that stays silent and a peer that hangs up. ReceiveLine turns the
 * callback of RecvUntil into a blocking call so that a test can send a word and wait for the
 * answer. On success the transport owns the descriptor and Shutdown closes it; on failure it stays
 * with the test, which has to close it. Log checks count from a mark taken just before the call,
 * because the captured log is shared between tests.
 */
#include "ChildProcess.h"
#include "IO/SSLTransport.h"
#include "LogCapture.h"
#include "LoopbackSockets.h"
#include "OpenSSLServer.h"
#include "SSL/SSL.h"
#include "TestPki.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using corvanti::testing::LogCapture;
namespace test = corvanti::test;
namespace cssl = corvanti::SSL;

namespace {

// The local service's side: anonymous Diffie-Hellman only, TLS 1.2, ffdhe2048 parameters.
std::unique_ptr<test::OpenSSLServer> StartAnonymousServer()
{
    // Runs once per process, on the first call; later servers reuse the same parameter file.
    static const std::string parameters = [] {
        const std::string path = test::TestPki::Get().Path("ffdhe2048.pem");
        const test::ProgramResult made = test::RunProgram(
            { "/usr/bin/openssl", "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048", "-out", path },
            {});
        EXPECT_EQ(0, made.exitCode) << made.err;
        return path;
    }();
    // -rev makes the server send each line back reversed, which the replies below are compared
    // with. OpenSSL permits anonymous suites only at security level 0, hence @SECLEVEL=0.
    return std::unique_ptr<test::OpenSSLServer>(new test::OpenSSLServer(
        { "-nocert", "-cipher", "ADH-AES256-SHA:@SECLEVEL=0", "-tls1_2", "-dhparam", parameters, "-rev" }));
}

// Returns the received line or a short reason. In both failure cases err keeps the value the
// caller gave it, as only the callback writes it.
std::string ReceiveLine(const corvanti::IO::Transport::Ptr& transport, int& err)
{
    std::mutex lock;
    std::condition_variable done;
    bool got = false;
    std::string line;
    if (!transport->RecvUntil('\n', [&](const char* data, size_t length, int error) {
            std::lock_guard<std::mutex> guard(lock);
            line.assign(data, length);
            err = error;
            got = true;
            done.notify_all();
        }))
        return "not accepted";
    std::unique_lock<std::mutex> guard(lock);
    // The predicate covers a callback that ran before the wait began, which a bare wait would miss
    // until the timeout.
    if (!done.wait_for(guard, std::chrono::seconds(20), [&] { return got; }))
        return "timed out";
    return line;
}

}

TEST(AnonymousDH, TalksToOpenSSLServer)
{
    cssl::Initialize();
    auto server = StartAnonymousServer();
    ASSERT_NE(0, server->Port()) << server->Output();
    const int fd = test::ConnectTcp(server->Port());
    ASSERT_GE(fd, 0);
    cssl::Context context = cssl::CreateContextDH();
    ASSERT_TRUE(context);
    const size_t mark = LogCapture::Instance().Mark();
    long serial = -1;
    // serial starts at -1, so the 0 expected below proves that the call wrote it.
    auto transport = corvanti::IO::CreateSSLTransport("[127.0.0.1]:daemon", fd, context, false, &serial);
    ASSERT_TRUE(transport);
    // Dropping the handle before any traffic shows that the transport does not depend on the
    // caller's reference.
    context.reset();
    // No certificate: the chain check passes, the serial stays 0 and nothing is logged of it.
    EXPECT_EQ(0, serial);
    EXPECT_FALSE(LogCapture::Instance().Contains("Cert serial", mark));
    EXPECT_EQ(1, transport->GetType());
    EXPECT_TRUE(transport->IsOpen());
    EXPECT_EQ("[127.0.0.1]:daemon", transport->GetDescription());

    for (const std::string word : { "hello", "anonymous", "link" }) {
        const std::string line = word + "\n";
        ASSERT_EQ(static_cast<int>(line.size()), transport->Send(line.data(), line.size()));
        int err = -1;
        const std::string reversed(word.rbegin(), word.rend());
        EXPECT_EQ(reversed + "\n", ReceiveLine(transport, err));
        EXPECT_EQ(0, err);
    }
    uint64_t in = 0;
    uint64_t out = 0;
    transport->GetStatistics(in, out);
    // With its newline each word counts 6, 10 and 5 bytes, 21 in total, and a reversed line is as
    // long as the original. The statistics thus count the payload, not the larger TLS records.
    EXPECT_EQ(21u, in);
    EXPECT_EQ(21u, out);
    transport->Shutdown();
    EXPECT_FALSE(transport->IsOpen());
    // Shut down from outside its threads, the transport has given its descriptor back.
    EXPECT_FALSE(test::IsOpenDescriptor(fd));
}

TEST(AnonymousDH, StartsAgainAfterCleanup)
{
    cssl::Initialize();
    // The handshake below must work after a full round of cleanup and renewed initialization.
    cssl::Cleanup();
    cssl::Initialize();
    auto server = StartAnonymousServer();
    ASSERT_NE(0, server->Port());
    const int fd = test::ConnectTcp(server->Port());
    auto transport = corvanti::IO::CreateSSLTransport("again", fd, cssl::CreateContextDH(), false, nullptr);
    ASSERT_TRUE(transport);
    transport->Shutdown();
    cssl::Cleanup();
}

TEST(AnonymousDH, AVerifyingContextRefusesTheAnonymousServer)
{
    auto server = StartAnonymousServer();
    ASSERT_NE(0, server->Port());
    const int fd = test::ConnectTcp(server->Port());
    const size_t mark = LogCapture::Instance().Mark();
    // An empty identity with a host gives a context that verifies its peer. The server has no
    // certificate to show, so the handshake has to fail.
    auto transport = corvanti::IO::CreateSSLTransport("web", fd, cssl::CreateContext("", "127.0.0.1"), false, nullptr);
    EXPECT_FALSE(transport);
    EXPECT_TRUE(LogCapture::Instance().Contains("Failed to perform SSL connect", mark));
    EXPECT_TRUE(test::IsOpenDescriptor(fd));
    ::close(fd);
}

// A peer that accepts the connection and never answers must not hold the caller forever.
TEST(AnonymousDH, HandshakeWithASilentPeerTimesOut)
{
    // Accept is not called in this test; the kernel completes the TCP connection from the backlog,
    // so the client connects and then waits for an answer.
    test::LoopbackListener silent;
    ASSERT_NE(0, silent.Port());
    const int fd = test::ConnectTcp(silent.Port());
    ASSERT_GE(fd, 0);
    // Read before the attempt, so a mode changed for the handshake and not restored is noticed.
    const int flags = ::fcntl(fd, F_GETFL);
    const size_t mark = LogCapture::Instance().Mark();
    const auto start = std::chrono::steady_clock::now();
    auto transport = corvanti::IO::CreateSSLTransport("silent", fd, cssl::CreateContextDH(), false, nullptr, 300);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(transport);
    // The lower bound shows that the limit was really waited out. The upper one is wide so that a
    // busy machine does not fail the test.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(LogCapture::Instance().Contains("TLS handshake timed out after 300 ms", mark));
    EXPECT_TRUE(LogCapture::Instance().Contains("Failed to perform SSL connect", mark));
    EXPECT_TRUE(LogCapture::Instance().Contains("Failed to create SSL object", mark));
    // The caller gets its descriptor back as it gave it.
    EXPECT_EQ(flags, ::fcntl(fd, F_GETFL));
    ::close(fd);
}

TEST(AnonymousDH, PeerThatHangsUpFailsTheHandshake)
{
    test::LoopbackListener listener;
    const int fd = test::ConnectTcp(listener.Port());
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    ::close(accepted);
    // With 20 seconds allowed, the closed connection is what ends this handshake, not a short
    // limit.
    EXPECT_FALSE(corvanti::IO::CreateSSLTransport("gone", fd, cssl::CreateContextDH(), false, nullptr, 20000));
    EXPECT_TRUE(test::IsOpenDescriptor(fd));
    ::close(fd);
}

TEST(AnonymousDH, NoContextIsAnError)
{
    const size_t mark = LogCapture::Instance().Mark();
    EXPECT_FALSE(corvanti::IO::CreateSSLTransport("none", 0, cssl::Context(), false, nullptr));
    // Two lines are expected: the cause, then the failed creation that follows from it.
    EXPECT_TRUE(LogCapture::Instance().Contains("No SSL Context provided", mark));
    EXPECT_TRUE(LogCapture::Instance().Contains("Failed to create SSL object", mark));
}
