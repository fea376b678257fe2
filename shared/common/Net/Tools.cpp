/*
 * Wraps the system's address and socket-option calls for TCP code: resolving a host, switching on
 * keep-alive and turning an address into text. The functions share no state and need no order
 * among themselves. Each logs a failed system call and reports failure through its return value,
 * except that failed keep-alive timings are only logged.
 */
#include "Net/Tools.h"

#include "Core/Logging.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstring>

namespace corvanti { namespace Net { namespace Tools {

AddrInfoPtr GetAddrInfoPtr(const std::string& host, const std::string& port)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = host.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    // Fixing the socket type and protocol keeps getaddrinfo from listing the same address once per
    // socket type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (rc != 0 || !list) {
        log.Error("getaddrinfo(%s, %s) failed: %d", host.c_str(), port.c_str(), rc);
        if (list)
            freeaddrinfo(list);
        return AddrInfoPtr();
    }
    // The deleter frees the whole linked list, so entries reached through ai_next live only as
    // long as a copy of this pointer.
    return AddrInfoPtr(list, freeaddrinfo);
}

bool SetSocketKeepAlive(int fd, long idle, long interval)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (fd < 0)
        return false;
    int on = 1;
    int rc = setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    if (rc != 0) {
        log.Error("setsockopt(SOL_SOCKET, SO_KEEPALIVE): %d", rc);
        return false;
    }
    // The option takes whole seconds, so 5000 becomes 5 and 1500 becomes 1.
    int seconds = static_cast<int>(interval / 1000);
    rc = setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof(seconds));
    if (rc != 0)
        log.Error("setsockopt(IPPROTO_TCP, TCP_KEEPIDLE): %d", rc);
    // Without an idle time of our own the first probe would wait the system's two hours.
    int idleSeconds = static_cast<int>(idle / 1000);
    if (idleSeconds > 0) {
        rc = setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof(idleSeconds));
        if (rc != 0)
            log.Error("setsockopt(IPPROTO_TCP, TCP_KEEPIDLE): %d", rc);
    }
    return true;
}

bool SockAddrToString(const sockaddr* address, socklen_t length, std::string& host, std::string& port)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    char hostBuffer[1025];
    // With both numeric flags no name lookup is made, so the call does not wait on DNS.
    char portBuffer[32];
    int rc = getnameinfo(address, length, hostBuffer, sizeof(hostBuffer), portBuffer, sizeof(portBuffer),
                         NI_NUMERICHOST | NI_NUMERICSERV);
    if (rc != 0) {
        log.Error("getnameinfo() failed: %s", gai_strerror(rc));
        host.clear();
        port.clear();
        return false;
    }
    host = hostBuffer;
    port = portBuffer;
    return true;
}

} } }
