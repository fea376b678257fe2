/*
 * Makes loopback TCP sockets for tests and inspects them. LoopbackListener lets the kernel choose
 * a port; TcpPair connects to such a listener and accepts the connection, while HungPort leaves
 * its connections unaccepted to fill the queue. Failures show as port 0, -1 or false, not as
 * exceptions. Descriptors handed out by Accept, ConnectTcp and TcpPair belong to the caller; the
 * two classes close only their own.
 */
#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanti { namespace test {

LoopbackListener::LoopbackListener(int backlog)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // Port 0 in the bind asks for a free port, and getsockname then overwrites address with the
    // one chosen, so it has to come after bind. On failure the port stays 0, which callers test.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_fd, backlog) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int LoopbackListener::Accept(int timeoutMs)
{
    if (m_fd < 0)
        return -1;
    pollfd fd{ m_fd, POLLIN, 0 };
    // accept4 on this blocking socket would wait without limit, so poll bounds the wait first.
    if (::poll(&fd, 1, timeoutMs) != 1)
        return -1;
    return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

HungPort::HungPort()
{
    // Connections that never complete their accept fill the queue; a few more than it holds,
    // since the kernel keeps one beyond the backlog.
    for (int i = 0; i < 4 && Port() != 0; ++i) {
        // Non-blocking, so that connect returns at once even when the queue is full and the
        // handshake cannot finish.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(Port());
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // Kept whatever connect returned: a handshake still under way is reported as an error too.
        m_fillers.push_back(fd);
    }
}

HungPort::~HungPort()
{
    for (int fd : m_fillers)
        ::close(fd);
}

int ConnectTcp(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    // Small writes go out at once instead of being held back to be merged with later ones.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

bool TcpPair(int& client, int& server)
{
    LoopbackListener listener;
    // One thread can do both steps in this order, because the kernel completes the handshake into
    // the backlog before accept is called.
    client = listener.Port() ? ConnectTcp(listener.Port()) : -1;
    server = client >= 0 ? listener.Accept() : -1;
    if (server < 0) {
        if (client >= 0)
            ::close(client);
        // server is already negative here, so both outputs are -1 on failure.
        client = -1;
        return false;
    }
    const int one = 1;
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return true;
}

bool IsOpenDescriptor(int fd)
{
    // F_GETFD only reads a flag, so the check does not alter the descriptor.
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} }

namespace corvanti { namespace test {

int OtherEnd(int fd)
{
    sockaddr_in local{};
    sockaddr_in remote{};
    socklen_t length = sizeof(local);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    length = sizeof(remote);
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0)
        return -1;
    // Tries descriptors 0 to 4095 for the one whose ports mirror those of fd. If fd has local port
    // 40001 and remote port 5000, the match has local 5000 and remote 40001.
    for (int candidate = 0; candidate < 4096; ++candidate) {
        if (candidate == fd)
            continue;
        sockaddr_in name{};
        length = sizeof(name);
        if (::getsockname(candidate, reinterpret_cast<sockaddr*>(&name), &length) != 0 || name.sin_family != AF_INET
            || name.sin_port != remote.sin_port)
            continue;
        sockaddr_in peer{};
        length = sizeof(peer);
        // A listener on the same local port passes the test above, but it has no peer, so
        // getpeername rules it out.
        if (::getpeername(candidate, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_port == local.sin_port)
            return candidate;
    }
    return -1;
}

} }
