#pragma once

#include <sys/socket.h>

#include <memory>

#include <string>

struct addrinfo;

namespace corvanti { namespace Net { namespace Tools {

typedef std::shared_ptr<addrinfo> AddrInfoPtr;

// Resolves host and port for a TCP stream socket. A host containing ':' is taken as IPv6,
// anything else as IPv4, so a name never yields an IPv6 address. Empty on failure.
AddrInfoPtr GetAddrInfoPtr(const std::string& host, const std::string& port);

// Turns keep-alive on and sets the probe interval to interval / 1000 s. The idle time
// before the first probe is idle / 1000 s. False for a negative descriptor or when
// keep-alive could not be switched on.
bool SetSocketKeepAlive(int fd, long idle, long interval);

// Numeric host and port texts of an address; both cleared on failure.
bool SockAddrToString(const sockaddr* address, socklen_t length, std::string& host, std::string& port);

} } }
