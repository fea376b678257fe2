/*
 * Opens a blocking TCP connection to a loopback port and, for ConnectAnonymousTLS, wraps it in a
 * transport with a context from SSL::CreateContextDH. A failure at either step gives an empty
 * pointer.
 */
#include "LoopbackTLS.h"

#include "IO/SSLTransport.h"
#include "SSL/SSL.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanti { namespace testing {

int ConnectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

IO::Transport::Ptr ConnectAnonymousTLS(uint16_t port, const std::string& name)
{
    SSL::Initialize();
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return IO::Transport::Ptr();
    IO::Transport::Ptr transport = IO::CreateSSLTransport(name, fd, SSL::CreateContextDH(), false, nullptr);
    // The descriptor is closed here only when no transport was made; otherwise it stays open for
    // the transport to use.
    if (!transport)
        close(fd);
    return transport;
}

} }
