#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of the proxy handshakes, built and read without any socket, so that they can be
// checked byte by byte and fed arbitrary replies.
namespace corvanti { namespace Net { namespace ProxyMessages {

typedef std::vector<uint8_t> Bytes;

// A target port text read by its leading decimal digits (none gives 0). False when the
// number does not fit 16 bits.
bool PortNumber(const std::string& port, uint16_t& number);

// SOCKS4 CONNECT. With host non-empty the request is SOCKS4a (address 0.0.0.1 and the host
// text after the user id); otherwise ipv4 holds the target's address in network order.
// False when the user or host holds a NUL byte, which would end the field early.
bool SOCKS4Request(const uint8_t ipv4[4], uint16_t port, const std::string& user, const std::string& host,
                   Bytes& out);
const char* SOCKS4ReplyText(int code);
const size_t kSOCKS4ReplySize = 8;
const uint8_t kSOCKS4Granted = 0x5A;

// SOCKS5 greeting offering exactly one method: 0x02 (user and password) or 0x00 (none).
Bytes SOCKS5Greeting(bool auth);
// True for a method choice this client can follow (0x00 or 0x02).
bool SOCKS5MethodAccepted(const uint8_t* reply, size_t size, uint8_t& method);
// RFC 1929 user name and password request; false when either is longer than 255 bytes.
bool SOCKS5AuthRequest(const std::string& user, const std::string& password, Bytes& out);
// CONNECT by domain name (address type 3); false when the host is longer than 255 bytes.
bool SOCKS5ConnectByName(const std::string& host, uint16_t port, Bytes& out);
// CONNECT by address: 4 bytes give type 1 (IPv4), 16 bytes type 4 (IPv6), in network order.
bool SOCKS5ConnectByAddress(const uint8_t* address, size_t size, uint16_t port, Bytes& out);
const char* SOCKS5ReplyText(int code);

// How many more bytes the SOCKS5 reply needs after the bytes received so far: its length
// follows from the address type in byte 3 (IPv4, domain name with its length byte, IPv6).
// 0 when the reply is complete, -1 when the address type is unknown.
int SOCKS5ReplyRemaining(const uint8_t* reply, size_t size);

// "CONNECT host:port HTTP/1.0", with a Basic Proxy-Authorization line when auth is set.
// An IPv6 address text is bracketed. False for a host holding blanks or control characters.
bool HTTPConnectRequest(const std::string& host, uint16_t port, bool auth, const std::string& user,
                        const std::string& password, std::string& out);

// The proxy's reply to CONNECT, read up to and including its blank line however it arrives.
class HTTPConnectReply
{
public:
    enum State { Reading, Complete, TooLong };
    static constexpr size_t kMaxSize = 16384;

    // Takes bytes up to the end of the header; returns how many of them belong to it.
    size_t Feed(const char* data, size_t size);
    State GetState() const { return m_state; }
    // The status line's first blank is followed by "200".
    bool Succeeded() const;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    size_t m_lineStart = 0;
    State m_state = Reading;
};

} } }
