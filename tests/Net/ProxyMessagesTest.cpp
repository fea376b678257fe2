#include "Net/ProxyMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace corvanti::Net::ProxyMessages;

namespace {

std::string Hex(const Bytes& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

}

TEST(ProxyMessages, PortNumberReadsLeadingDigits)
{
    struct Case { const char* text; bool ok; uint16_t number; };
    const Case cases[] = {
        {"443", true, 443}, {"11235", true, 11235}, {"65535", true, 65535}, {"8080abc", true, 8080},
        {"", true, 0}, {"abc", true, 0}, {"65536", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t number = 7;
        EXPECT_EQ(PortNumber(c.text, number), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
}

TEST(ProxyMessages, SOCKS4aRequestWithUserIsByteExact)
{
    // A one-letter user and an 11-character host, port 443: 22 bytes.
    Bytes request;
    ASSERT_TRUE(SOCKS4Request(nullptr, 443, "u", "example.com", request));
    EXPECT_EQ(request.size(), 22u);
    EXPECT_EQ(Hex(request), "04 01 01 BB 00 00 00 01 75 00 " + Hex(FromText("example.com")) + " 00");
}

TEST(ProxyMessages, SOCKS4RequestCarriesTheAddress)
{
    const uint8_t address[4] = {127, 0, 0, 1};
    Bytes request;
    ASSERT_TRUE(SOCKS4Request(address, 11235, "", "", request));
    EXPECT_EQ(Hex(request), "04 01 2B E3 7F 00 00 01 00");
}

TEST(ProxyMessages, SOCKS4RefusesANulInsideAField)
{
    Bytes request;
    EXPECT_FALSE(SOCKS4Request(nullptr, 1, std::string("a\0b", 3), "host", request));
    EXPECT_FALSE(SOCKS4Request(nullptr, 1, "user", std::string("ho\0st", 5), request));
}

TEST(ProxyMessages, SOCKS5Greetings)
{
    EXPECT_EQ(Hex(SOCKS5Greeting(false)), "05 01 00");
    EXPECT_EQ(Hex(SOCKS5Greeting(true)), "05 01 02");
}

TEST(ProxyMessages, SOCKS5MethodChoice)
{
    struct Case { Bytes reply; bool accepted; uint8_t method; };
    const Case cases[] = {
        {{0x05, 0x00}, true, 0x00}, {{0x05, 0x02}, true, 0x02}, {{0x05, 0xFF}, false, 0},
        {{0x05, 0x01}, false, 0},   {{0x04, 0x00}, false, 0},   {{0x05}, false, 0}, {{}, false, 0},
    };
    for (const Case& c : cases) {
        uint8_t method = 0x77;
        EXPECT_EQ(SOCKS5MethodAccepted(c.reply.data(), c.reply.size(), method), c.accepted) << Hex(c.reply);
        if (c.accepted) {
            EXPECT_EQ(method, c.method);
        }
    }
}

TEST(ProxyMessages, SOCKS5AuthRequestAndItsLimits)
{
    Bytes request;
    ASSERT_TRUE(SOCKS5AuthRequest("ab", "xyz", request));
    EXPECT_EQ(Hex(request), "01 02 61 62 03 78 79 7A");
    ASSERT_TRUE(SOCKS5AuthRequest(std::string(255, 'u'), std::string(255, 'p'), request));
    EXPECT_EQ(request.size(), 1u + 1 + 255 + 1 + 255);
    EXPECT_FALSE(SOCKS5AuthRequest(std::string(256, 'u'), "p", request));
    EXPECT_FALSE(SOCKS5AuthRequest("u", std::string(256, 'p'), request));
}

TEST(ProxyMessages, SOCKS5ConnectRequests)
{
    Bytes request;
    ASSERT_TRUE(SOCKS5ConnectByName("localhost", 11235, request));
    EXPECT_EQ(Hex(request), "05 01 00 03 09 " + Hex(FromText("localhost")) + " 2B E3");
    EXPECT_EQ(request.size(), 9u + 7);

    ASSERT_TRUE(SOCKS5ConnectByName(std::string(255, 'h'), 1, request));
    EXPECT_EQ(request.size(), 255u + 7);
    EXPECT_FALSE(SOCKS5ConnectByName(std::string(256, 'h'), 1, request));

    const uint8_t v4[4] = {10, 1, 2, 3};
    ASSERT_TRUE(SOCKS5ConnectByAddress(v4, 4, 443, request));
    EXPECT_EQ(Hex(request), "05 01 00 01 0A 01 02 03 01 BB");

    uint8_t v6[16] = {0};
    v6[15] = 1;
    ASSERT_TRUE(SOCKS5ConnectByAddress(v6, 16, 80, request));
    EXPECT_EQ(Hex(request), "05 01 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 50");
    EXPECT_FALSE(SOCKS5ConnectByAddress(v4, 3, 80, request));
}

TEST(ProxyMessages, SOCKS4ReplyTexts)
{
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {0x5D, "SOCKS4: request rejected because the client program and identd report different user-ids."},
        {0x5C, "SOCKS4: request rejected because SOCKS server cannot connect to identd on the client."},
        {0x5B, "SOCKS4: request rejected or failed."},
        {0x5A, "SOCKS4: General Failure or Failed to connect destination server."},
        {0x00, "SOCKS4: General Failure or Failed to connect destination server."},
        {-1, "SOCKS4: General Failure or Failed to connect destination server."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SOCKS4ReplyText(c.code), c.text) << c.code;
}

TEST(ProxyMessages, SOCKS5ReplyTexts)
{
    const char* texts[] = {
        "SOCKS5: General Failure or Failed to connect destination server.",
        "SOCKS5: general SOCKS server failure.",
        "SOCKS5: connection not allowed by ruleset.",
        "SOCKS5: Network unreachable.",
        "SOCKS5: Host unreachable.",
        "SOCKS5: Connection refused.",
        "SOCKS: TTL expired.",
        "SOCKS5: Command not supported.",
        "SOCKS5: Address type not supported.",
        "SOCKS5: to X'FF' unassigned.",
    };
    for (int code = 0; code <= 9; ++code)
        EXPECT_STREQ(SOCKS5ReplyText(code), texts[code]) << code;
    EXPECT_STREQ(SOCKS5ReplyText(0x0A), texts[0]);
    EXPECT_STREQ(SOCKS5ReplyText(0xFF), texts[0]);
    EXPECT_STREQ(SOCKS5ReplyText(-1), texts[0]);
}

TEST(ProxyMessages, SOCKS5ReplyLengthFollowsTheAddressType)
{
    struct Case { Bytes prefix; int remaining; };
    const Case cases[] = {
        {{}, 4},
        {{0x05, 0x00}, 2},
        {{0x05, 0x00, 0x00, 0x01}, 6},
        {{0x05, 0x00, 0x00, 0x01, 1, 2, 3, 4, 0, 80}, 0},
        {{0x05, 0x00, 0x00, 0x04}, 18},
        {{0x05, 0x00, 0x00, 0x03}, 1},
        {{0x05, 0x00, 0x00, 0x03, 0x05}, 7},
        {{0x05, 0x00, 0x00, 0x03, 0x00}, 2},
        {{0x05, 0x00, 0x00, 0x03, 0xFF}, 257},
        {{0x05, 0x00, 0x00, 0x02}, -1},
        {{0x05, 0x00, 0x00, 0x00}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SOCKS5ReplyRemaining(c.prefix.data(), c.prefix.size()), c.remaining) << Hex(c.prefix);
}

TEST(ProxyMessages, HTTPConnectRequests)
{
    std::string request;
    ASSERT_TRUE(HTTPConnectRequest("web.example", 8063, false, "u", "p", request));
    EXPECT_EQ(request, "CONNECT web.example:8063 HTTP/1.0\r\n\r\n");

    ASSERT_TRUE(HTTPConnectRequest("10.0.0.1", 443, true, "Aladdin", "open sesame", request));
    EXPECT_EQ(request, "CONNECT 10.0.0.1:443 HTTP/1.0\r\nProxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");

    // An empty password still sends the user and the colon.
    ASSERT_TRUE(HTTPConnectRequest("h", 1, true, "user", "", request));
    EXPECT_EQ(request, "CONNECT h:1 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjo=\r\n\r\n");

    ASSERT_TRUE(HTTPConnectRequest("::1", 443, false, "", "", request));
    EXPECT_EQ(request, "CONNECT [::1]:443 HTTP/1.0\r\n\r\n");

    for (const char* bad : {"", "a b", "a\r\nX-Injected: 1", "a\tb", "a\x7f"})
        EXPECT_FALSE(HTTPConnectRequest(bad, 1, false, "", "", request)) << bad;
}

TEST(ProxyMessages, HTTPConnectReplyEndsAtTheBlankLineHoweverSplit)
{
    const std::string reply = "HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\n";
    const std::string after = "TARGET BYTES";
    const std::string stream = reply + after;
    for (size_t piece = 1; piece <= stream.size(); ++piece) {
        HTTPConnectReply parser;
        size_t consumed = 0;
        for (size_t at = 0; at < stream.size() && parser.GetState() == HTTPConnectReply::Reading; at += piece) {
            size_t size = std::min(piece, stream.size() - at);
            size_t taken = parser.Feed(stream.data() + at, size);
            consumed += taken;
            if (taken < size)
                break;
        }
        ASSERT_EQ(parser.GetState(), HTTPConnectReply::Complete) << piece;
        EXPECT_EQ(consumed, reply.size()) << piece;
        EXPECT_EQ(parser.Text(), reply);
        EXPECT_TRUE(parser.Succeeded());
    }
}

TEST(ProxyMessages, HTTPConnectReplyStatus)
{
    struct Case { const char* reply; bool complete; bool succeeded; };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", true, true},
        {"HTTP/1.0 200\r\n\r\n", true, true},
        {"HTTP/1.1 200 OK\n\n", true, true},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", true, false},
        {"HTTP/1.1 403 Forbidden\r\n\r\n", true, false},
        {"HTTP/1.1 2\r\n\r\n", true, false},
        {"HTTP/1.1\r\nX: 200\r\n\r\n", true, false},
        {"garbage\r\n\r\n", true, false},
        {"HTTP/1.1 200 OK\r\n", false, false},
    };
    for (const Case& c : cases) {
        HTTPConnectReply parser;
        parser.Feed(c.reply, std::strlen(c.reply));
        EXPECT_EQ(parser.GetState() == HTTPConnectReply::Complete, c.complete) << c.reply;
        EXPECT_EQ(parser.Succeeded(), c.succeeded) << c.reply;
    }
}

TEST(ProxyMessages, HTTPConnectReplyIsBounded)
{
    HTTPConnectReply parser;
    std::string endless(HTTPConnectReply::kMaxSize + 100, 'x');
    size_t taken = parser.Feed(endless.data(), endless.size());
    EXPECT_EQ(parser.GetState(), HTTPConnectReply::TooLong);
    EXPECT_EQ(taken, HTTPConnectReply::kMaxSize);
    EXPECT_EQ(parser.Feed("\r\n\r\n", 4), 0u);
    EXPECT_FALSE(parser.Succeeded());
}
