/*
 * Checks the socket helpers against the real resolver and kernel: address lookup, conversion back
 * to text and keep-alive options. Failures are judged by the return value and by the captured log,
 * counted from a mark taken just before the call so that earlier lines do not matter.
 */
#include "Net/Tools.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace corvanti::Net::Tools;
using corvanti::testing::LogCapture;

TEST(NetTools, FamilyFollowsTheHostText)
{
    AddrInfoPtr v6 = GetAddrInfoPtr("::1", "443");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->ai_family, AF_INET6);
    EXPECT_EQ(v6->ai_socktype, SOCK_STREAM);

    // A name gives IPv4 addresses only.
    AddrInfoPtr byName = GetAddrInfoPtr("localhost", "443");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_TRUE(byName);
    for (addrinfo* entry = byName.get(); entry; entry = entry->ai_next)
        EXPECT_EQ(entry->ai_family, AF_INET);

    std::string host, port;
    // The way back gives numeric text, "::1" and "443", not a host or service name.
    ASSERT_TRUE(SockAddrToString(v6->ai_addr, v6->ai_addrlen, host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, "443");
}

TEST(NetTools, ResolutionFailureIsLogged)
{
    size_t mark = LogCapture::Instance().Mark();
    // The top-level name "invalid" is reserved and never resolves.
    EXPECT_FALSE(GetAddrInfoPtr("no-such-host.invalid", "80"));
    EXPECT_EQ(LogCapture::Instance().Count("getaddrinfo(no-such-host.invalid, 80) failed: ", mark), 1u);
    // An IPv6 text that is not an address is not resolved as a name.
    EXPECT_FALSE(GetAddrInfoPtr("::zz", "80"));
}

TEST(NetTools, KeepAlive)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // The arguments are milliseconds but the kernel options are whole seconds, so 10000 reads back
    // as an idle time of 10 and 1000 as an interval of 1.
    EXPECT_TRUE(SetSocketKeepAlive(fd, 10000, 1000));
    int value = 0;
    socklen_t length = sizeof(value);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &value, &length);
    EXPECT_EQ(value, 1);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &value, &length);
    EXPECT_EQ(value, 10);
    close(fd);

    size_t mark = LogCapture::Instance().Mark();
    EXPECT_FALSE(SetSocketKeepAlive(-1, 10000, 1000));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // A pipe end is an open descriptor but not a socket. The single log line expected below is
    // counted over both failing calls together.
    EXPECT_FALSE(SetSocketKeepAlive(pipeFds[0], 10000, 1000));
    EXPECT_EQ(LogCapture::Instance().Count("setsockopt(SOL_SOCKET, SO_KEEPALIVE): -1", mark), 1u);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(NetTools, AddressTextFailureClearsBoth)
{
    sockaddr bogus = {};
    bogus.sa_family = 0xEEEE;
    // Filled beforehand, so the test can tell cleared strings from untouched ones.
    std::string host = "old", port = "old";
    size_t mark = LogCapture::Instance().Mark();
    EXPECT_FALSE(SockAddrToString(&bogus, sizeof(bogus), host, port));
    EXPECT_EQ(host, "");
    EXPECT_EQ(port, "");
    EXPECT_EQ(LogCapture::Instance().Count("getnameinfo() failed: ", mark), 1u);
}
