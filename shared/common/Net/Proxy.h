#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvanti { namespace Net {

// One proxy handshake over a socket already connected to the proxy: afterwards the socket
// carries the target's byte stream. Every handshake is bounded by the time limit given.
class Proxy
{
public:
    // settings and auth are the parsed "proxy_settings" and "proxy_auth"; the credentials are
    // read only when authEnabled is set.
    Proxy(const std::string& host, const std::string& port, const Json::Value& settings, const Json::Value& auth,
          bool authEnabled, long timeoutMs);

    bool InitSOCKS4(int socket);
    bool InitSOCKS5(int socket);
    bool InitHTTP(int socket);

private:
    bool TargetPort(uint16_t& port) const;
    // The target's first address resolved here: 4 bytes (IPv4) or 16 (IPv6).
    bool ResolveTarget(std::vector<uint8_t>& address) const;

    std::string m_host;
    std::string m_port;
    std::string m_target;
    std::string m_user;
    std::string m_password;
    bool m_dns;
    bool m_auth;
    long m_timeoutMs;
};

} }
