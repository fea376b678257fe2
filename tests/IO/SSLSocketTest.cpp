/*
 * Sets up two TLS sockets joined over loopback and checks reads, writes, byte counts, closing and
 * descriptor release. Each test gets a fresh pair from MakePair, which runs both handshakes at
 * once, then acts on one end and looks at the result on either. The error codes tell a close by
 * the peer (0 with ECONNRESET) from a close of our own (-1 with ENOTSOCK). Close and Release are
 * separate steps: the first ends the traffic, the second gives up the descriptor number.
 */
#include "LoopbackSockets.h"
#include "Net/SSLHandshake.h"
#include "Net/SSLSocket.h"
#include "SSL/SSL.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace test = corvanti::test;
using corvanti::Net::SSLSocket;

namespace {

// Two TLS sockets of ours over loopback.
struct SocketPair
{
    std::shared_ptr<corvanti::IO::Socket> client;
    std::shared_ptr<corvanti::IO::Socket> server;
    int clientFd = -1;
};

bool MakePair(SocketPair& pair)
{
    corvanti::SSL::Initialize();
    int serverFd = -1;
    if (!test::TcpPair(pair.clientFd, serverFd))
        return false;
    ::SSL* serverSsl = nullptr;
    // Each handshake waits for messages from the other side, so the server half needs a thread of
    // its own while this thread runs the client half.
    std::thread acceptor([&] { serverSsl = corvanti::Net::CreateSSL(serverFd, corvanti::SSL::CreateContextDH(), true, 20000); });
    ::SSL* clientSsl = corvanti::Net::CreateSSL(pair.clientFd, corvanti::SSL::CreateContextDH(), false, 20000);
    // The acceptor writes serverSsl through a reference, so it may be read only after this join.
    acceptor.join();
    if (clientSsl)
        pair.client = SSLSocket::Create("client", clientSsl);
    if (serverSsl)
        pair.server = SSLSocket::Create("server", serverSsl);
    return pair.client && pair.server;
}

}

TEST(SSLSocket, ReadsWritesAndCounts)
{
    SocketPair pair;
    ASSERT_TRUE(MakePair(pair));
    EXPECT_EQ(1, pair.client->GetType());
    EXPECT_EQ("client", pair.client->GetDescription());
    EXPECT_TRUE(pair.client->IsOpen());
    int err = 0;
    EXPECT_EQ(5, pair.client->Write("hello", 5, &err));
    char buffer[16];
    EXPECT_EQ(5, pair.server->Read(buffer, sizeof(buffer), &err));
    EXPECT_EQ("hello", std::string(buffer, 5));
    err = 77;
    EXPECT_EQ(0, pair.server->Read(buffer, 0, &err));
    EXPECT_EQ(77, err); // a read of nothing leaves the error alone
    uint64_t in = 0;
    uint64_t out = 0;
    pair.client->GetStatus(in, out, false);
    EXPECT_EQ(0u, in);
    EXPECT_EQ(5u, out);
    pair.server->GetStatus(in, out, false);
    EXPECT_EQ(5u, in);
    EXPECT_EQ(0u, out);
}

TEST(SSLSocket, ReadAfterThePeersCloseNotificationReportsReset)
{
    SocketPair pair;
    ASSERT_TRUE(MakePair(pair));
    pair.server->Close();
    char buffer[16];
    int err = 0;
    EXPECT_EQ(0, pair.client->Read(buffer, sizeof(buffer), &err));
    EXPECT_EQ(ECONNRESET, err);
    EXPECT_FALSE(pair.client->IsOpen());
}

TEST(SSLSocket, ClosedSocketFailsEveryCallAndKeepsItsDescriptorUntilReleased)
{
    SocketPair pair;
    ASSERT_TRUE(MakePair(pair));
    pair.client->Close();
    // Closing twice must be harmless.
    pair.client->Close();
    EXPECT_FALSE(pair.client->IsOpen());
    char buffer[4];
    int err = 0;
    EXPECT_EQ(-1, pair.client->Read(buffer, sizeof(buffer), &err));
    EXPECT_EQ(ENOTSOCK, err);
    err = 0;
    EXPECT_EQ(-1, pair.client->Write("x", 1, &err));
    EXPECT_EQ(ENOTSOCK, err);
    // Shut down, but the number is still ours: nobody else can be handed it yet.
    EXPECT_TRUE(test::IsOpenDescriptor(pair.clientFd));
    pair.client->Release();
    EXPECT_FALSE(test::IsOpenDescriptor(pair.clientFd));
    // Whatever gets the number next is not closed by the socket's destructor.
    const int reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // open returns the lowest free number, normally the one just released, so a second close in
    // the destructor would hit this descriptor.
    pair.client.reset();
    EXPECT_TRUE(test::IsOpenDescriptor(reused));
    ::close(reused);
}

TEST(SSLSocket, CloseWakesAReadAndAWriteWaitingOnOtherThreads)
{
    SocketPair pair;
    ASSERT_TRUE(MakePair(pair));
    int readErr = 0;
    int writeErr = 0;
    // Both results start at 1, so a thread that stored nothing would fail the checks for 0 or
    // less.
    int readResult = 1;
    int writeResult = 1;
    std::thread reader([&] {
        char buffer[64];
        readResult = pair.client->Read(buffer, sizeof(buffer), &readErr);
    });
    std::thread writer([&] {
        // The peer reads nothing: this fills every buffer, then waits.
        const std::string chunk(1 << 20, 'w');
        while ((writeResult = pair.client->Write(chunk.data(), chunk.size(), &writeErr)) > 0) {
        }
    });
    uint64_t in = 0;
    uint64_t out = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Counted output shows that the writer is under way. The deadline keeps a stuck writer from
    // hanging the test here.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pair.client->GetStatus(in, out, false);
    } while (out == 0 && std::chrono::steady_clock::now() < deadline);
    // The peer neither sends nor reads, so it is this Close that has to end both calls.
    pair.client->Close();
    reader.join();
    writer.join();
    EXPECT_LE(readResult, 0);
    EXPECT_NE(0, readErr);
    EXPECT_LE(writeResult, 0);
    EXPECT_NE(0, writeErr);
}
