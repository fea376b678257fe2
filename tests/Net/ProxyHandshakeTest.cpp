// The proxy handshakes against a scripted proxy (tests/sim/scriptproxy.py): the bytes on the
// wire, every refusal, and proxies that are silent, talk garbage or split their replies.

#include "Settings/Network.h"

#include "GlobalSettingsFile.h"
#include "JsonFromText.h"
#include "LogCapture.h"
#include "NetTestHelpers.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

using namespace corvanti;
using corvanti::Net::TCPConnector;
using corvanti::nettest::Connected;
using corvanti::testing::GlobalSettingsFile;
using corvanti::testing::LogCapture;
using corvanti::testing::SimProcess;

namespace {

// Two lower-case digits per byte, "u" giving "75". The loop variable is unsigned because a byte
// above 7F would otherwise give a negative index.
std::string Hex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += kHex[c >> 4];
        text += kHex[c & 15];
    }
    return text;
}

// Each test gets its own scripted proxy process. UseProxy points the settings at it, Script queues
// the steps for one connection, Connect runs the connector, and Received returns what the proxy
// read, as hexadecimal text. Script has to come before Connect, so that the steps are there when
// the connection arrives.
class ProxyHandshake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Instance();
        // A timeout left in the settings would change how long each handshake may take.
        GlobalSettingsFile::Instance().Remove(Settings::Network::Key::proxy_timeout_ms);
        ASSERT_TRUE(m_proxy.StartSimulator({SimProcess::Python(), SimProcess::Simulator("scriptproxy.py")}));
        // Taken after the simulator has started, so that Logged and Errors count only what the
        // test itself causes.
        m_mark = LogCapture::Instance().Mark();
    }
    void TearDown() override
    {
        // 0 stands for "no socket", both at the start and after a failed connection.
        if (m_socket > 0)
            close(m_socket);
        nettest::ClearProxy();
        GlobalSettingsFile::Instance().Remove(Settings::Network::Key::proxy_timeout_ms);
    }

    // One connection's steps, as JSON text.
    void Script(const std::string& steps)
    {
        Json::Value command;
        command["cmd"] = "script";
        // The steps are an array of their own, so "connections" becomes an array holding one
        // array. Tests with several connections call this once for each.
        command["connections"].append(JsonFromText(steps));
        ASSERT_TRUE(m_proxy.Call(command)["ok"].asBool());
    }

    void UseProxy(const std::string& type, bool dns = true, const Json::Value& auth = Json::Value())
    {
        // A null auth removes stored credentials, so a plain UseProxy call means a proxy without a
        // login.
        nettest::SetProxy(nettest::ProxyObject(type, m_proxy.Port(), dns), auth);
    }

    Connected Connect(const std::string& host, const std::string& port)
    {
        Connected result = nettest::ConnectAndWait(TCPConnector::ProxyWhenEnabled, host, port);
        // A failed connection must still be reported, with socket 0, rather than end in silence.
        EXPECT_TRUE(result.called);
        m_socket = result.socket;
        return result;
    }

    // What the proxy received on its first connection, once that connection's script ended
    // or the client closed it.
    std::string Received()
    {
        // Closing our end first lets a script that is stalling finish; otherwise wait_done would
        // have to sit out its timeout.
        if (m_socket > 0) {
            close(m_socket);
            m_socket = 0;
        }
        Json::Value command;
        command["cmd"] = "wait_done";
        command["count"] = 1;
        command["timeout"] = 10;
        Json::Value connections = m_proxy.Call(command)["connections"];
        // The placeholder keeps "never connected" apart from "connected but sent nothing", which
        // is an empty string.
        return connections.size() > 0 ? connections[0].asString() : std::string("<no connection>");
    }

    size_t Logged(const std::string& text) const { return LogCapture::Instance().Count(text, m_mark); }
    size_t Errors() const
    {
        size_t count = 0;
        // Entries of level 1 are the ones counted as errors.
        for (const LogCapture::Entry& entry : LogCapture::Instance().Since(m_mark))
            count += entry.level == 1 ? 1 : 0;
        return count;
    }
    std::string ProxyPort() const { return std::to_string(m_proxy.Port()); }

    SimProcess m_proxy;
    int m_socket = 0;
    size_t m_mark = 0;
};

}

TEST_F(ProxyHandshake, SOCKS4aWithUserIsByteExact)
{
    UseProxy("socks4", true, nettest::AuthObject("u", "secret"));
    Script(R"([{"read_socks4": 1}, {"send": "005a000000000000"}, {"stall": 1}])");
    Connected result = Connect("example.com", "443");
    EXPECT_GT(result.socket, 0);
    EXPECT_EQ(Logged("Connected via SOCKS4 proxy to '[example.com]:443'."), 1u);
    EXPECT_EQ(Received(), "040101bb00000001" "7500" + Hex("example.com") + "00");
}

TEST_F(ProxyHandshake, SOCKS4CarriesTheLocallyResolvedAddress)
{
    // With dns off the name is resolved here, so the request carries 7f000001 and no host name.
    // The last 00 ends an empty user name, and 2be3 is port 11235.
    UseProxy("socks4", false);
    Script(R"([{"read_socks4": 1}, {"send": "005a000000000000"}, {"stall": 1}])");
    Connected result = Connect("localhost", "11235");
    EXPECT_GT(result.socket, 0);
    EXPECT_EQ(Received(), "04012be37f00000100");
}

TEST_F(ProxyHandshake, SOCKS4RefusalsAreLoggedByCode)
{
    struct Case { const char* code; const char* text; };
    const Case cases[] = {
        {"5b", "SOCKS4: request rejected or failed."},
        {"5c", "SOCKS4: request rejected because SOCKS server cannot connect to identd on the client."},
        {"5d", "SOCKS4: request rejected because the client program and identd report different user-ids."},
        {"00", "SOCKS4: General Failure or Failed to connect destination server."},
    };
    UseProxy("socks4");
    for (const Case& c : cases) {
        // Builds an eight-byte reply with the code in its second byte, for example
        // 005b000000000000.
        Script(std::string(R"([{"read_socks4": 1}, {"send": "00)") + c.code + R"(000000000000"}])");
        // A mark for each case, because counts from m_mark would add up over the loop.
        size_t mark = LogCapture::Instance().Mark();
        Connected result = Connect("target.test", "80");
        EXPECT_EQ(result.socket, 0) << c.code;
        EXPECT_EQ(LogCapture::Instance().Count(c.text, mark), 1u) << c.code;
        EXPECT_EQ(LogCapture::Instance().Count("Failed to connect to 'target.test:80' via socks4 Proxy '127.0.0.1:"
                                                   + ProxyPort() + "'.",
                                               mark),
                  1u);
    }
}

TEST_F(ProxyHandshake, SOCKS4ShortReplyFails)
{
    UseProxy("socks4");
    // The second byte says "granted", but only three of the eight reply bytes arrive before the
    // close, so the code must not be believed.
    Script(R"([{"read_socks4": 1}, {"send": "005a00"}, {"close": 1}])");
    Connected result = Connect("target.test", "80");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("SOCKS4: General Failure or Failed to connect destination server."), 1u);
}

TEST_F(ProxyHandshake, SOCKS5NoAcceptableMethodFails)
{
    UseProxy("socks5");
    // The proxy reads 05 01 00, one method offered and that without a login, and answers FF for
    // "none acceptable".
    Script(R"([{"read": 3}, {"send": "05ff"}, {"stall": 1}])");
    Connected result = Connect("target.test", "80");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("Failed to connect to 'target.test:80' via socks5 Proxy"), 1u);
    // The failure is logged, but not at the error level.
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(Received(), "050100");
}

TEST_F(ProxyHandshake, SOCKS5WithAuthButNoneAskedSkipsAuthentication)
{
    // With credentials set the client offers only method 02. The proxy picks 00 all the same, and
    // the client must go straight to the request instead of sending the user and password.
    UseProxy("socks5", true, nettest::AuthObject("user", "pass"));
    Script(R"([{"read": 3}, {"send": "0500"}, {"read_socks5": 1}, {"send": "05000001000000000000"}, {"stall": 1}])");
    Connected result = Connect("localhost", "11235");
    EXPECT_GT(result.socket, 0);
    EXPECT_EQ(Logged("Connected via SOCKS5 proxy to '[localhost]:11235'."), 1u);
    // The CONNECT by name ends with the port: 11235 is 2B E3.
    EXPECT_EQ(Received(), "050102" "0501000309" + Hex("localhost") + "2be3");
}

TEST_F(ProxyHandshake, SOCKS5UserAndPassword)
{
    // The login message is 14 bytes: version 01, length 5, "alice", length 6, "s3cret". With dns
    // off the request uses address type 01 and the four address bytes, ending in 01bb for port
    // 443.
    UseProxy("socks5", false, nettest::AuthObject("alice", "s3cret"));
    Script(R"([{"read": 3}, {"send": "0502"}, {"read": 14}, {"send": "0100"}, {"read_socks5": 1},
               {"send": "05000001000000000000"}, {"stall": 1}])");
    Connected result = Connect("127.0.0.1", "443");
    EXPECT_GT(result.socket, 0);
    EXPECT_EQ(Received(), "050102" "0105" + Hex("alice") + "06" + Hex("s3cret") + "050100017f00000101bb");
}

TEST_F(ProxyHandshake, SOCKS5RefusedCredentials)
{
    UseProxy("socks5", true, nettest::AuthObject("alice", "wrong"));
    // One byte less than in the accepted login, as "wrong" has five letters. The second byte of
    // the answer is the status, and anything but 0 is a refusal.
    Script(R"([{"read": 3}, {"send": "0502"}, {"read": 13}, {"send": "0101"}, {"close": 1}])");
    Connected result = Connect("target.test", "80");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("Unable to authenticate on SOCKS5 proxy server."), 1u);
}

TEST_F(ProxyHandshake, SOCKS5ReplyCodesAreLogged)
{
    // Indexed by reply code. Code 0 is success and has no text, so the loop starts at 1; code 10
    // is outside the codes the protocol defines and gets the general message.
    const char* texts[] = {
        nullptr,
        "SOCKS5: general SOCKS server failure.",
        "SOCKS5: connection not allowed by ruleset.",
        "SOCKS5: Network unreachable.",
        "SOCKS5: Host unreachable.",
        "SOCKS5: Connection refused.",
        "SOCKS: TTL expired.",
        "SOCKS5: Command not supported.",
        "SOCKS5: Address type not supported.",
        "SOCKS5: to X'FF' unassigned.",
        "SOCKS5: General Failure or Failed to connect destination server.",
    };
    UseProxy("socks5");
    for (int code = 1; code <= 10; ++code) {
        // Two digits and the terminating zero: code 10 becomes "0a".
        char hex[3];
        snprintf(hex, sizeof(hex), "%02x", code);
        // The refusal followed by eight more bytes, as a full reply would be.
        Script(std::string(R"([{"read": 3}, {"send": "0500"}, {"read_socks5": 1}, {"send": "05)") + hex
               + R"(0001000000000000"}, {"stall": 1}])");
        size_t mark = LogCapture::Instance().Mark();
        Connected result = Connect("target.test", "80");
        EXPECT_EQ(result.socket, 0) << code;
        EXPECT_EQ(LogCapture::Instance().Count(texts[code], mark), 1u) << code;
    }
}

TEST_F(ProxyHandshake, SOCKS5ReplyIsReadByItsAddressType)
{
    struct Case { const char* name; const char* reply; };
    // After four fixed bytes the address takes 4 bytes, 16 bytes, or a length byte and that many
    // more, followed by two for the port. The replies are thus 10, 22, 16 and 7 bytes long, and a
    // client assuming a fixed size would read too little or swallow part of "HELLO".
    const Case cases[] = {
        {"IPv4", "05000001" "7f000001" "1f90"},
        {"IPv6", "05000004" "00000000000000000000000000000001" "1f90"},
        {"domain", "05000003" "09" "6c6f63616c686f7374" "1f90"},
        {"empty domain", "05000003" "00" "1f90"},
    };
    UseProxy("socks5");
    for (const Case& c : cases) {
        // The target's first bytes follow the reply in the same segment; they stay in the stream.
        Script(std::string(R"([{"read": 3}, {"send": "0500"}, {"read_socks5": 1}, {"send": ")") + c.reply
               + Hex("HELLO") + R"("}, {"stall": 1}])");
        Connected result = Connect("target.test", "80");
        ASSERT_GT(result.socket, 0) << c.name;
        EXPECT_EQ(nettest::ReadSome(result.socket, 5), "HELLO") << c.name;
        // Closed on each pass, as the next Connect overwrites m_socket. Setting it to 0 keeps
        // TearDown from closing the same descriptor again.
        close(result.socket);
        m_socket = 0;
    }
}

TEST_F(ProxyHandshake, SOCKS5ReplySplitByteByByte)
{
    UseProxy("socks5");
    // The step list is left open here; the loop adds to it and the closing bracket comes with the
    // last piece.
    std::string steps = R"([{"read": 3}, {"send": "05"}, {"sleep": 30}, {"send": "00"}, {"read_socks5": 1})";
    const std::string reply = "050000030474657374" "0050";
    // Two digits make one byte, so the 11-byte reply is sent in 11 pieces. The pauses make it
    // likely that they arrive separately, which a client expecting whole replies from one read
    // would not survive.
    for (size_t i = 0; i < reply.size(); i += 2)
        steps += R"(, {"send": ")" + reply.substr(i, 2) + R"("}, {"sleep": 10})";
    steps += R"(, {"send": ")" + Hex("DATA") + R"("}, {"stall": 1}])";
    Script(steps);
    Connected result = Connect("target.test", "80");
    ASSERT_GT(result.socket, 0);
    EXPECT_EQ(nettest::ReadSome(result.socket, 4), "DATA");
}

TEST_F(ProxyHandshake, SOCKS5UnknownAddressTypeFails)
{
    UseProxy("socks5");
    // The fourth byte, 09, is not a known address type, so the length of the rest cannot be worked
    // out and the client has to give up.
    Script(R"([{"read": 3}, {"send": "0500"}, {"read_socks5": 1}, {"send": "0500000900000000"}, {"stall": 1}])");
    Connected result = Connect("target.test", "80");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("SOCKS5: unknown address type 9 in the proxy's reply."), 1u);
}

TEST_F(ProxyHandshake, SOCKS5ValuesTooLongForTheirLengthByteAreRefusedBeforeSending)
{
    struct Case { std::string user; std::string password; std::string host; const char* error; };
    // SOCKS5 stores each length in one byte, where 256 would wrap to 0 and garble the message.
    // Each case exceeds the limit by one in a different field.
    const Case cases[] = {
        {std::string(256, 'u'), "p", "target.test", "SOCKS5: the user name or the password is longer than 255 bytes."},
        {"u", std::string(256, 'p'), "target.test", "SOCKS5: the user name or the password is longer than 255 bytes."},
        {"u", "p", std::string(256, 'h'), "is longer than 255 bytes."},
    };
    for (const Case& c : cases) {
        // A proxy for each case makes entry 0 of its connections belong to that case.
        SimProcess proxy;
        ASSERT_TRUE(proxy.StartSimulator({SimProcess::Python(), SimProcess::Simulator("scriptproxy.py")}));
        Json::Value command;
        command["cmd"] = "script";
        command["connections"].append(JsonFromText(R"([{"stall": 1}])"));
        proxy.Call(command);
        nettest::SetProxy(nettest::ProxyObject("socks5", proxy.Port()), nettest::AuthObject(c.user, c.password));
        size_t mark = LogCapture::Instance().Mark();
        Connected result = nettest::ConnectAndWait(TCPConnector::ProxyWhenEnabled, c.host, "80");
        EXPECT_EQ(result.socket, 0);
        EXPECT_EQ(LogCapture::Instance().Count(c.error, mark), 1u);
        command["cmd"] = "wait_done";
        command["count"] = 1;
        // The connection itself was made, so an empty text shows that even the greeting was held
        // back.
        EXPECT_EQ(proxy.Call(command)["connections"][0].asString(), "") << "nothing may be sent";
    }
}

TEST_F(ProxyHandshake, TargetPortOutOfRangeIsRefused)
{
    UseProxy("socks5");
    Script(R"([{"stall": 1}])");
    // Cut to 16 bits, 70000 would turn into port 4464 and reach the wrong service without notice.
    Connected result = Connect("target.test", "70000");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("Bad port of remote peer '[target.test]:70000'"), 1u);
    // An empty text rather than the placeholder: the proxy was reached, but the port was refused
    // before the greeting.
    EXPECT_EQ(Received(), "");
}

TEST_F(ProxyHandshake, HTTPConnectWithBasicAuthAndASplitReply)
{
    UseProxy("http", true, nettest::AuthObject("user", ""));
    // The reply comes in three pieces; the target's first bytes share the last one.
    Script(R"([{"read_http": 1}, {"send": ")" + Hex("HTTP/1.0 2") + R"("}, {"sleep": 30},
               {"send": ")" + Hex("00 Connection established\r\nProxy-agent: sc") + R"("}, {"sleep": 30},
               {"send": ")" + Hex("ript\r\n\r\nHELLO") + R"("}, {"stall": 1}])");
    // The first cut falls inside the status code and the last inside a header, so the client has
    // to collect the reply up to the blank line before judging it.
    Connected result = Connect("example.com", "443");
    ASSERT_GT(result.socket, 0);
    EXPECT_EQ(Logged("Connected via HTTP proxy to '[example.com]:443'."), 1u);
    // Reading past the blank line would have taken these bytes away from the caller.
    EXPECT_EQ(nettest::ReadSome(result.socket, 5), "HELLO");
    // The credentials are the Base64 form of "user:"; the colon stays even when the password is
    // empty.
    EXPECT_EQ(Received(), Hex("CONNECT example.com:443 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjo=\r\n\r\n"));
}

TEST_F(ProxyHandshake, HTTPConnectWithoutDnsSendsTheAddress)
{
    // The name is resolved here and the request line carries 127.0.0.1. Without credentials there
    // is no authorization header at all.
    UseProxy("http", false);
    Script(R"([{"read_http": 1}, {"send": ")" + Hex("HTTP/1.1 200 OK\r\n\r\n") + R"("}, {"stall": 1}])");
    Connected result = Connect("localhost", "8063");
    EXPECT_GT(result.socket, 0);
    EXPECT_EQ(Received(), Hex("CONNECT 127.0.0.1:8063 HTTP/1.0\r\n\r\n"));
}

TEST_F(ProxyHandshake, HTTPProxyRefusals)
{
    // A login demand, a plain refusal and an answer that is not HTTP all end in the same log line.
    const char* replies[] = {
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n",
        "HTTP/1.1 403 Forbidden\r\n\r\n",
        "SSH-2.0-OpenSSH\r\n\r\n",
    };
    UseProxy("http");
    for (const char* reply : replies) {
        Script(R"([{"read_http": 1}, {"send": ")" + Hex(reply) + R"("}, {"stall": 1}])");
        size_t mark = LogCapture::Instance().Mark();
        Connected result = Connect("target.test", "443");
        EXPECT_EQ(result.socket, 0) << reply;
        EXPECT_EQ(LogCapture::Instance().Count("Unable to connect via http proxy.", mark), 1u) << reply;
    }
}

TEST_F(ProxyHandshake, HTTPReplyWithoutEndIsBounded)
{
    UseProxy("http");
    // 20000 bytes without a blank line: the client has to stop at a limit of its own instead of
    // collecting for as long as the proxy sends. The expected message is the refusal, not the
    // timeout.
    Script(R"([{"read_http": 1}, {"send": ")" + Hex(std::string(20000, 'x')) + R"("}, {"stall": 1}])");
    Connected result = Connect("target.test", "443");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("Unable to connect via http proxy."), 1u);
}

TEST_F(ProxyHandshake, ClosedMidReplyFails)
{
    UseProxy("http");
    // The status line is good, but the proxy closes before the blank line, so the reply is
    // incomplete and must not count as success.
    Script(R"([{"read_http": 1}, {"send": ")" + Hex("HTTP/1.1 200 OK\r\n") + R"("}, {"close": 1}])");
    Connected result = Connect("target.test", "443");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("Unable to connect via http proxy."), 1u);
}

TEST_F(ProxyHandshake, SilentProxiesTimeOut)
{
    struct Case { const char* type; const char* steps; const char* error; };
    // The proxies fall silent at different stages: before any answer, after the method choice, and
    // in the middle of a reply. The limit has to hold at each stage, not just for the first read.
    const Case cases[] = {
        {"socks4", R"([{"stall": 1}])", "SOCKS4 proxy did not answer within 300 ms."},
        {"socks5", R"([{"stall": 1}])", "SOCKS5 proxy did not answer within 300 ms."},
        {"socks5", R"([{"read": 3}, {"send": "0500"}, {"stall": 1}])", "SOCKS5 proxy did not answer within 300 ms."},
        {"socks5", R"([{"read": 3}, {"send": "0500"}, {"read_socks5": 1}, {"send": "050000"}, {"stall": 1}])",
         "SOCKS5 proxy did not answer within 300 ms."},
        {"http", R"([{"stall": 1}])", "HTTP proxy did not answer within 300 ms."},
        {"http", R"([{"read_http": 1}, {"send": "485454502f312e3120323030204f4b0d0a"}, {"stall": 1}])",
         "HTTP proxy did not answer within 300 ms."},
    };
    // TearDown removes the setting again, even when a case fails.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::proxy_timeout_ms, "300");
    for (const Case& c : cases) {
        UseProxy(c.type);
        Script(c.steps);
        size_t mark = LogCapture::Instance().Mark();
        auto start = std::chrono::steady_clock::now();
        Connected result = Connect("target.test", "443");
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.socket, 0) << c.type << " " << c.steps;
        // Only the lower bound is checked, because a busy machine may take longer; giving up
        // sooner would mean the setting was ignored.
        EXPECT_GE(elapsed, std::chrono::milliseconds(300)) << c.steps;
        EXPECT_EQ(LogCapture::Instance().Count(c.error, mark), 1u) << c.steps;
    }
}

TEST_F(ProxyHandshake, UnknownProxyTypeFailsWithoutAHandshake)
{
    UseProxy("socks6");
    Script(R"([{"stall": 1}])");
    Connected result = Connect("target.test", "443");
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("Failed to connect to 'target.test:443' via socks6 Proxy '127.0.0.1:" + ProxyPort() + "'."), 1u);
    // The proxy saw a connection but no bytes, as there is no handshake to speak for an unknown
    // type.
    EXPECT_EQ(Received(), "");
}

TEST_F(ProxyHandshake, UnreachableProxy)
{
    // Has to live until the end of the test, or another program could take the port and accept the
    // connection.
    nettest::RefusingPort refusing;
    const std::string port = refusing.PortText();
    Json::Value settings = nettest::ProxyObject("socks5", 0);
    // Replaces the text form written by ProxyObject with a number, so this test also covers a
    // numeric port in the settings.
    settings["port"] = std::stoi(port);
    nettest::SetProxy(settings);
    Connected result = Connect("target.test", "443");
    EXPECT_EQ(result.socket, 0);
    // The log carries the system's error number, not its text, so the expected line is built from
    // ECONNREFUSED.
    EXPECT_EQ(Logged("Failed to connect to socks5 Proxy '127.0.0.1:" + port + "': " + std::to_string(ECONNREFUSED) + "."),
              1u);
}
