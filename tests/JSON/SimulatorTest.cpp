// The local-service simulator's own behaviours that the connection tests do not reach:
// refusing, closing and stalling connections. Later tests of the link rely on them.
#include "IO/SSLTransport.h"
#include "LocalServiceSim.h"
#include "LoopbackTLS.h"
#include "SSL/SSL.h"

#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

using corvanti::testing::ConnectAnonymousTLS;
using corvanti::testing::ConnectLoopback;
using corvanti::testing::LocalServiceSim;

// Turning listening off must refuse new connections at once, and turning it on must bring back the
// same port, so that a client holding the old number can connect again.
TEST(LocalServiceSimulator, RefusesAndListensAgainOnTheSamePort)
{
    LocalServiceSim sim;
    ASSERT_TRUE(sim.Start());
    const uint16_t port = sim.Port();
    Json::Value off;
    off["on"] = false;
    ASSERT_TRUE(sim.Call("listen", off)["ok"].asBool());
    EXPECT_EQ(ConnectLoopback(port), -1);

    Json::Value on;
    on["on"] = true;
    const Json::Value reply = sim.Call("listen", on);
    ASSERT_TRUE(reply["ok"].asBool());
    EXPECT_EQ(reply["port"].asUInt(), port);
    EXPECT_TRUE(ConnectAnonymousTLS(port));
    EXPECT_TRUE(sim.WaitForConnections(1));
}

TEST(LocalServiceSimulator, ClosedOrStalledHandshakesGiveNoTransport)
{
    LocalServiceSim sim;
    ASSERT_TRUE(sim.Start());
    // Must come before CreateContextDH is called in the loop.
    corvanti::SSL::Initialize();
    for (const char* mode : { "close", "stall" }) {
        SCOPED_TRACE(mode);
        Json::Value accept;
        accept["mode"] = mode;
        ASSERT_TRUE(sim.Call("accept_mode", accept)["ok"].asBool());
        // The TCP connection succeeds in both modes; it is the handshake after it that gets no
        // answer.
        const int fd = ConnectLoopback(sim.Port());
        ASSERT_GE(fd, 0);
        const auto start = std::chrono::steady_clock::now();
        corvanti::IO::Transport::Ptr transport =
            corvanti::IO::CreateSSLTransport("stalled", fd, corvanti::SSL::CreateContextDH(), false, nullptr, 500);
        EXPECT_FALSE(transport);
        // The bound is far above the 500 passed as the time limit, so a slow machine does not fail
        // the test but a handshake that hangs does.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        close(fd);
        Json::Value query;
        // The simulator records "close" under the kind "refused" and "stall" under "stalled".
        query["kind"] = std::string(mode) == "close" ? "refused" : "stalled";
        EXPECT_TRUE(sim.WaitFor(query).isObject());
    }
    // Of the two connections only the stalled one is still held, hence 1.
    EXPECT_EQ(sim.Call("release_stalled")["released"].asInt(), 1);
}
