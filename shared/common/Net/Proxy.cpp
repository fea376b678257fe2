/*
 * Carries out the client side of a SOCKS4, SOCKS5 or HTTP CONNECT handshake on a socket connected
 * to the proxy. Each Init method checks the target port, builds its request with the host either
 * resolved here or left to the proxy, as m_dns says, and exchanges messages through a HandshakeIO
 * of its own. The time limit starts with that object, so name resolution does not count against
 * it. ProxyMessages builds the requests and interprets replies, while this code keeps the order of
 * steps. After true the stream leads to the target; after false the socket is still open.
 */
#include "Net/Proxy.h"

#include "Core/Logging.h"
#include "Net/HandshakeIO.h"
#include "Net/ProxyMessages.h"
#include "Net/SafeBool.h"
#include "Net/Tools.h"
#include "Protocol/Daemon.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace corvanti { namespace Net {

using ProxyMessages::Bytes;
namespace obj = protocolv3::daemon::obj;

// m_target, such as "[localhost]:443", is the form used in log texts; the requests are built from
// m_host and m_port.
Proxy::Proxy(const std::string& host, const std::string& port, const Json::Value& settings, const Json::Value& auth,
             bool authEnabled, long timeoutMs)
    : m_host(host), m_port(port), m_target("[" + host + "]:" + port),
      m_dns(FlagMember(settings, obj::settings::dns, true)), m_auth(authEnabled), m_timeoutMs(timeoutMs)
{
    // Without authentication both stay empty, whatever auth holds.
    if (m_auth) {
        m_user = TextMember(auth, obj::auth::user);
        m_password = TextMember(auth, obj::auth::passwd);
    }
}

bool Proxy::TargetPort(uint16_t& port) const
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (ProxyMessages::PortNumber(m_port, port))
        return true;
    log.Error("Bad port of remote peer '%s'", m_target.c_str());
    return false;
}

// Fills address with the target's address in network byte order, 4 bytes for IPv4 or 16 for IPv6;
// callers tell the families apart by that size. Only the first entry of the lookup counts, and on
// failure address is left as it was.
bool Proxy::ResolveTarget(std::vector<uint8_t>& address) const
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    // An empty host skips the lookup and ends in the error below.
    Tools::AddrInfoPtr list = m_host.empty() ? Tools::AddrInfoPtr() : Tools::GetAddrInfoPtr(m_host, m_port);
    if (list && list->ai_family == AF_INET && list->ai_addrlen >= sizeof(sockaddr_in)) {
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&in->sin_addr);
        address.assign(bytes, bytes + 4);
        return true;
    }
    if (list && list->ai_family == AF_INET6 && list->ai_addrlen >= sizeof(sockaddr_in6)) {
        const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(list->ai_addr);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&in6->sin6_addr);
        address.assign(bytes, bytes + 16);
        return true;
    }
    log.Error("Failed to resolve address of remote peer '%s'", m_target.c_str());
    return false;
}

bool Proxy::InitSOCKS4(int socket)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    uint16_t port = 0;
    if (!TargetPort(port))
        return false;
    // SOCKS4a lets the proxy resolve the name; plain SOCKS4 carries an IPv4 address only.
    std::vector<uint8_t> address(4, 0);
    // With m_dns and a host, address stays four zero bytes and the name goes into the request
    // instead.
    if (!m_dns || m_host.empty()) {
        if (!ResolveTarget(address))
            return false;
        // ResolveTarget may return 16 bytes, which the request's four-byte address field cannot
        // carry.
        if (address.size() != 4) {
            log.Error("SOCKS4: the IPv6 address of '%s' cannot be sent to the proxy.", m_target.c_str());
            return false;
        }
    }
    Bytes request;
    if (!ProxyMessages::SOCKS4Request(address.data(), port, m_auth ? m_user : std::string(),
                                      m_dns ? m_host : std::string(), request)) {
        log.Error("SOCKS4: the user name or the host of '%s' holds a NUL byte.", m_target.c_str());
        return false;
    }

    HandshakeIO io(socket, m_timeoutMs);
    uint8_t reply[ProxyMessages::kSOCKS4ReplySize] = {0};
    size_t received = 0;
    HandshakeIO::Result result = io.Send(request.data(), request.size());
    if (result == HandshakeIO::Done)
        result = io.RecvExact(reply, sizeof(reply), received);
    // The whole reply must be in before success counts; bytes of it left in the socket would be
    // taken for the target's first data.
    if (result == HandshakeIO::Done && reply[1] == ProxyMessages::kSOCKS4Granted) {
        log.Debug("Connected via SOCKS4 proxy to '%s'.", m_target.c_str());
        return true;
    }
    // With fewer than two bytes received, reply[1] is still its initial 0 and no answer of the
    // proxy, so -1 is passed on instead.
    if (result == HandshakeIO::TimedOut)
        log.Error("SOCKS4 proxy did not answer within %ld ms.", m_timeoutMs);
    else
        log.Error("%s", ProxyMessages::SOCKS4ReplyText(received >= 2 ? reply[1] : -1));
    return false;
}

bool Proxy::InitSOCKS5(int socket)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    uint16_t port = 0;
    if (!TargetPort(port))
        return false;

    // Every request is built before the first byte goes out, so that a value that does not
    // fit its length byte is refused without a half-done handshake.
    Bytes authRequest;
    if (m_auth && !ProxyMessages::SOCKS5AuthRequest(m_user, m_password, authRequest)) {
        log.Error("SOCKS5: the user name or the password is longer than 255 bytes.");
        return false;
    }
    Bytes connectRequest;
    in6_addr literal6;
    if (m_dns && !m_host.empty() && inet_pton(AF_INET6, m_host.c_str(), &literal6) != 1) {
        if (!ProxyMessages::SOCKS5ConnectByName(m_host, port, connectRequest)) {
            log.Error("SOCKS5: the host name of '%s' is longer than 255 bytes.", m_target.c_str());
            return false;
        }
    } else {
        // An IPv6 address text goes as an address: a proxy would not resolve it as a name.
        std::vector<uint8_t> address;
        if (!ResolveTarget(address))
            return false;
        ProxyMessages::SOCKS5ConnectByAddress(address.data(), address.size(), port, connectRequest);
    }

    HandshakeIO io(socket, m_timeoutMs);
    Bytes greeting = ProxyMessages::SOCKS5Greeting(m_auth);
    uint8_t choice[2] = {0};
    size_t received = 0;
    HandshakeIO::Result result = io.Send(greeting.data(), greeting.size());
    if (result == HandshakeIO::Done)
        result = io.RecvExact(choice, sizeof(choice), received);
    uint8_t method = 0;
    if (result == HandshakeIO::TimedOut) {
        log.Error("SOCKS5 proxy did not answer within %ld ms.", m_timeoutMs);
        return false;
    }
    // The choice is examined only after both bytes have arrived; a closed or failed connection
    // ends here as well.
    if (result != HandshakeIO::Done || !ProxyMessages::SOCKS5MethodAccepted(choice, received, method))
        return false;

    if (method == 0x02) {
        // The proxy asked for RFC 1929 user name and password.
        if (authRequest.empty())
            ProxyMessages::SOCKS5AuthRequest(std::string(), std::string(), authRequest);
        // Starts as a refusal, so bytes that never arrived cannot pass for the 0x00 of success.
        uint8_t status[2] = {0xFF, 0xFF};
        result = io.Send(authRequest.data(), authRequest.size());
        if (result == HandshakeIO::Done)
            result = io.RecvExact(status, sizeof(status), received);
        if (result == HandshakeIO::TimedOut) {
            log.Error("SOCKS5 proxy did not answer within %ld ms.", m_timeoutMs);
            return false;
        }
        if (result != HandshakeIO::Done || status[1] != 0x00) {
            log.Error("Unable to authenticate on SOCKS5 proxy server.");
            return false;
        }
    }

    // The reply's length follows from its address type: read the fixed part, then the rest.
    uint8_t reply[4 + 1 + 255 + 2] = {0};
    // Counts the bytes in reply and is also the offset of the next read. The longest reply carries
    // a 255-byte name and ends at 4 + 1 + 255 + 2 = 262, the size of the buffer.
    size_t have = 0;
    int code = -1;
    result = io.Send(connectRequest.data(), connectRequest.size());
    if (result == HandshakeIO::Done) {
        // Two bytes are enough to learn the code, even when the read ends early. A first byte
        // other than 0x05 is no SOCKS5 reply and leaves -1.
        result = io.RecvExact(reply, 4, have);
        if (have >= 2)
            code = reply[0] == 0x05 ? reply[1] : -1;
    }
    // A refusal needs nothing past its code; the proxy may close right after it.
    if (result == HandshakeIO::Done && code == 0) {
        // An address type that is not known gives no length, so the end of the reply could not be
        // found.
        if (ProxyMessages::SOCKS5ReplyRemaining(reply, have) < 0) {
            log.Error("SOCKS5: unknown address type %d in the proxy's reply.", reply[3]);
            return false;
        }
        int remaining;
        // Asked again after each read, since the length of a name is known only once its length
        // byte is in. An IPv4 reply has 10 bytes in all, so 6 remain after the first 4.
        while (result == HandshakeIO::Done && (remaining = ProxyMessages::SOCKS5ReplyRemaining(reply, have)) > 0) {
            size_t got = 0;
            result = io.RecvExact(reply + have, static_cast<size_t>(remaining), got);
            have += got;
        }
    }
    if (result == HandshakeIO::Done && code == 0) {
        log.Debug("Connected via SOCKS5 proxy to '%s'.", m_target.c_str());
        return true;
    }
    // A refusal that was read before the time ran out is the better message: with code 5 and the
    // rest missing, the log gives the text for 5 and not the timeout.
    if (result == HandshakeIO::TimedOut && code <= 0)
        log.Error("SOCKS5 proxy did not answer within %ld ms.", m_timeoutMs);
    else
        log.Error("%s", ProxyMessages::SOCKS5ReplyText(code));
    return false;
}

bool Proxy::InitHTTP(int socket)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    uint16_t port = 0;
    if (!TargetPort(port))
        return false;
    std::string host = m_host;
    if (!m_dns) {
        std::vector<uint8_t> address;
        if (!ResolveTarget(address))
            return false;
        char text[INET6_ADDRSTRLEN] = {0};
        inet_ntop(address.size() == 4 ? AF_INET : AF_INET6, address.data(), text, sizeof(text));
        host = text;
    }
    std::string request;
    if (!ProxyMessages::HTTPConnectRequest(host, port, m_auth, m_user, m_password, request)) {
        log.Error("HTTP proxy: the host of '%s' cannot be sent.", m_target.c_str());
        return false;
    }

    HandshakeIO io(socket, m_timeoutMs);
    ProxyMessages::HTTPConnectReply reply;
    HandshakeIO::Result result = io.Send(request.data(), request.size());
    if (result == HandshakeIO::Done)
        result = io.RecvHeader(reply);
    // Done says only that the header was read to its end; whether the proxy agreed is for
    // Succeeded to tell.
    if (result == HandshakeIO::Done && reply.Succeeded()) {
        log.Debug("Connected via HTTP proxy to '%s'.", m_target.c_str());
        return true;
    }
    // A complete reply that refuses and a connection that broke off share the second text.
    if (result == HandshakeIO::TimedOut)
        log.Error("HTTP proxy did not answer within %ld ms.", m_timeoutMs);
    else
        log.Error("Unable to connect via http proxy.");
    return false;
}

} }
