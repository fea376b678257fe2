// The connector and the HTTPS client through real proxies from Debian (microsocks, danted,
// tinyproxy) and through the scripted proxy where those do not go (SOCKS4a, split replies).

#include "Core/Semaphore.h"
#include "IO/Protocol.h"
#include "IO/SSLTransport.h"
#include "SSL/SSL.h"

#include "HTTPSTestHelpers.h"
#include "LogCapture.h"
#include "NetTestHelpers.h"
#include "RealPeers.h"
#include "ScratchFolder.h"
#include "SimProcess.h"
#include "WebServiceSim.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <unistd.h>

#include <memory>
#include <mutex>

using namespace corvanti;
using corvanti::Net::TCPConnector;
using corvanti::nettest::Connected;
using corvanti::testing::LogCapture;
using corvanti::testing::SimProcess;
using corvanti::testing::WebServiceSim;

namespace {

enum class Peer { Microsocks, MicrosocksAuth, Danted, Tinyproxy, SOCKS4aRelay, HTTPRelay };

struct Row
{
    const char* name;
    Peer peer;
    const char* type;
    bool dns;
};

const Row kRows[] = {
    {"microsocks", Peer::Microsocks, "socks5", true},
    {"microsocks, resolved here", Peer::Microsocks, "socks5", false},
    {"microsocks with user and password", Peer::MicrosocksAuth, "socks5", true},
    {"danted SOCKS4", Peer::Danted, "socks4", false},
    {"scripted SOCKS4a", Peer::SOCKS4aRelay, "socks4", true},
    {"tinyproxy with Basic authorisation", Peer::Tinyproxy, "http", true},
    {"tinyproxy, resolved here", Peer::Tinyproxy, "http", false},
    {"scripted HTTP proxy with a split reply", Peer::HTTPRelay, "http", true},
};

class RealProxies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Instance();
        WebServiceSim::UseTestCA();
        nettest::ClearProxy();
    }
    void TearDown() override { nettest::ClearProxy(); }

    // Starts the row's proxy in front of 127.0.0.1:targetPort and points the settings at it.
    bool UseProxy(const Row& row, SimProcess& proxy, uint16_t targetPort, int connections = 1)
    {
        bool started = false;
        Json::Value auth;
        switch (row.peer) {
        case Peer::Microsocks:
            started = nettest::StartMicrosocks(proxy, m_folder.Path());
            break;
        case Peer::MicrosocksAuth:
            started = nettest::StartMicrosocks(proxy, m_folder.Path(), "alice", "s3cret pass");
            auth = nettest::AuthObject("alice", "s3cret pass");
            break;
        case Peer::Danted:
            started = nettest::StartDanted(proxy, m_folder.Path());
            break;
        case Peer::Tinyproxy:
            started = nettest::StartTinyproxy(proxy, m_folder.Path(), "bob", "0pen-sesame");
            auth = nettest::AuthObject("bob", "0pen-sesame");
            break;
        case Peer::SOCKS4aRelay:
            started = nettest::StartScriptedRelay(proxy, "socks4a", targetPort, connections);
            auth = nettest::AuthObject("carol", "");
            break;
        case Peer::HTTPRelay:
            started = nettest::StartScriptedRelay(proxy, "http", targetPort, connections);
            break;
        }
        nettest::SetProxy(nettest::ProxyObject(row.type, proxy.Port(), row.dns), auth);
        return started;
    }

    test::ScratchFolder m_folder;
};

// A line through TLS over the socket, answered reversed by the server.
std::string ReversedThroughTLS(int socket, const std::string& peer)
{
    IO::Transport::Ptr transport =
        IO::CreateSSLTransport(peer, socket, SSL::CreateContext(std::string(), "localhost"), false, nullptr);
    if (!transport) {
        close(socket);
        return "<no TLS transport>";
    }
    struct Line
    {
        std::mutex lock;
        std::string text;
        Core::Semaphore done;
    };
    auto line = std::make_shared<Line>();
    transport->Send("hello proxy\n", 12);
    transport->RecvUntil('\n', [line](const char* data, size_t size, int) {
        {
            std::lock_guard<std::mutex> lock(line->lock);
            line->text.assign(data, size);
        }
        line->done.Signal();
    });
    bool received = line->done.Wait(10000);
    transport->Shutdown();
    std::lock_guard<std::mutex> lock(line->lock);
    return received ? line->text : "<nothing>";
}

}

TEST_F(RealProxies, ConnectorReachesATLSServerThroughEachProxy)
{
    SimProcess server;
    ASSERT_TRUE(nettest::StartReversingTLSServer(server, m_folder.Path()));
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        SimProcess proxy;
        ASSERT_TRUE(UseProxy(row, proxy, server.Port()));
        size_t mark = LogCapture::Instance().Mark();
        Connected result = nettest::ConnectAndWait(TCPConnector::ProxyWhenEnabled, "localhost",
                                                   std::to_string(server.Port()));
        ASSERT_TRUE(result.called);
        ASSERT_GT(result.socket, 0);
        EXPECT_EQ(LogCapture::Instance().Count("Connecting directly", mark), 0u);
        EXPECT_EQ(ReversedThroughTLS(result.socket, result.peer), "yxorp olleh\n");
    }
}

TEST_F(RealProxies, RefusalsOfRealProxies)
{
    SimProcess server;
    ASSERT_TRUE(nettest::StartReversingTLSServer(server, m_folder.Path()));
    const std::string serverPort = std::to_string(server.Port());
    nettest::RefusingPort refusing;
    const std::string deadPort = refusing.PortText();
    struct Case
    {
        const char* name;
        Peer peer;
        const char* type;
        bool dns;
        Json::Value auth;
        std::string port;
        const char* error;
    };
    const Case cases[] = {
        {"microsocks, wrong password", Peer::MicrosocksAuth, "socks5", true, nettest::AuthObject("alice", "wrong"),
         serverPort, "Unable to authenticate on SOCKS5 proxy server."},
        {"microsocks, no credentials", Peer::MicrosocksAuth, "socks5", true, Json::Value(), serverPort, nullptr},
        {"microsocks, target refuses", Peer::Microsocks, "socks5", true, Json::Value(), deadPort,
         "SOCKS5: Connection refused."},
        {"danted, SOCKS4a", Peer::Danted, "socks4", true, Json::Value(), serverPort,
         "SOCKS4: request rejected or failed."},
        {"danted, target refuses", Peer::Danted, "socks4", false, Json::Value(), deadPort,
         "SOCKS4: request rejected or failed."},
        {"tinyproxy, wrong password", Peer::Tinyproxy, "http", true, nettest::AuthObject("bob", "wrong"), serverPort,
         "Unable to connect via http proxy."},
        {"tinyproxy, no credentials", Peer::Tinyproxy, "http", true, Json::Value(), serverPort,
         "Unable to connect via http proxy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess proxy;
        Row row = {c.name, c.peer, c.type, c.dns};
        ASSERT_TRUE(UseProxy(row, proxy, server.Port()));
        nettest::SetProxy(nettest::ProxyObject(c.type, proxy.Port(), c.dns), c.auth);
        size_t mark = LogCapture::Instance().Mark();
        Connected result = nettest::ConnectAndWait(TCPConnector::ProxyWhenEnabled, "localhost", c.port);
        ASSERT_TRUE(result.called);
        EXPECT_EQ(result.socket, 0);
        EXPECT_EQ(LogCapture::Instance().Count("Failed to connect to 'localhost:" + c.port + "' via " + c.type, mark), 1u);
        if (c.error) {
            EXPECT_EQ(LogCapture::Instance().Count(c.error, mark), 1u);
        }
    }
}

TEST_F(RealProxies, HTTPSClientThroughEachProxy)
{
    WebServiceSim sim;
    ASSERT_TRUE(sim.Start());
    int hid = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        SimProcess proxy;
        ASSERT_TRUE(UseProxy(row, proxy, sim.Port()));
        size_t mark = LogCapture::Instance().Mark();
        nettest::HTTPSResult result = nettest::PostAndWait(WebServiceSim::HostName(), sim.PortText(),
                                                           IO::Protocol::HTTPS::url::add_node,
                                                           nettest::AddNodeForm("hid-" + std::to_string(++hid)));
        EXPECT_EQ(result.calls, 1);
        ASSERT_TRUE(result.response) << result.error;
        EXPECT_EQ(result.status, 200u);
        EXPECT_EQ(LogCapture::Instance().Count("Connecting directly", mark), 0u);
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value answer;
        ASSERT_TRUE(reader->parse(result.body.data(), result.body.data() + result.body.size(), &answer, nullptr));
        EXPECT_EQ(answer["status"].asString(), "OK");
        EXPECT_TRUE(SSL::ValidateIdentity(answer["certificate"].asString(), false));
    }
    Json::Value requests = sim.Requests();
    ASSERT_EQ(requests.size(), sizeof(kRows) / sizeof(kRows[0]));
    for (const Json::Value& request : requests)
        EXPECT_EQ(request["problems"].size(), 0u);
}
