/*
 * Sends and receives on a socket during a proxy handshake by pairing poll with non-blocking calls.
 * The constructor sets one deadline that all operations share, so a proxy that answers a byte at a
 * time still gets no more than timeoutMs in total. Send, RecvExact and RecvHeader call Wait before
 * touching the socket and pass on any result other than Done.
 */
#include "Net/HandshakeIO.h"

#include "Core/Tools.h"
#include "Net/ProxyMessages.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace corvanti { namespace Net {

HandshakeIO::HandshakeIO(int fd, long timeoutMs)
    : m_fd(fd), m_deadline(Core::Tools::MonotonicTime() + timeoutMs)
{
}

HandshakeIO::Result HandshakeIO::Wait(short events)
{
    for (;;) {
        int64_t left = m_deadline - Core::Tools::MonotonicTime();
        if (left <= 0)
            return TimedOut;
        pollfd entry = {m_fd, events, 0};
        // poll takes an int, so one wait is capped at 1,000,000 ms; the loop then works out what
        // is left.
        int rc = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left, 1000 * 1000)));
        // An error or hang-up on the socket also counts as ready; the send or recv that follows
        // reports it.
        if (rc > 0)
            return Done;
        if (rc < 0 && errno != EINTR) {
            m_error = errno;
            return Failed;
        }
    }
}

HandshakeIO::Result HandshakeIO::Send(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        Result ready = Wait(POLLOUT);
        if (ready != Done)
            return ready;
        // MSG_NOSIGNAL gives EPIPE instead of a SIGPIPE, and MSG_DONTWAIT keeps the call from
        // blocking past the deadline.
        ssize_t w = send(m_fd, p + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_error = errno;
            return Failed;
        }
        sent += static_cast<size_t>(w);
    }
    return Done;
}

HandshakeIO::Result HandshakeIO::RecvExact(uint8_t* data, size_t size, size_t& received)
{
    received = 0;
    while (received < size) {
        Result ready = Wait(POLLIN);
        if (ready != Done)
            return ready;
        ssize_t r = recv(m_fd, data + received, size - received, MSG_DONTWAIT);
        if (r == 0)
            return Closed;
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_error = errno;
            return Failed;
        }
        received += static_cast<size_t>(r);
    }
    return Done;
}

HandshakeIO::Result HandshakeIO::RecvHeader(ProxyMessages::HTTPConnectReply& reply)
{
    // Look at what has arrived, take only the header's part of it, and leave the rest (the
    // target's first bytes) in the socket for whoever reads the stream next.
    char buffer[1024];
    while (reply.GetState() == ProxyMessages::HTTPConnectReply::Reading) {
        Result ready = Wait(POLLIN);
        if (ready != Done)
            return ready;
        ssize_t peeked = recv(m_fd, buffer, sizeof(buffer), MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0)
            return Closed;
        if (peeked < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            m_error = errno;
            return Failed;
        }
        size_t taken = reply.Feed(buffer, static_cast<size_t>(peeked));
        size_t received = 0;
        // Removes just the bytes Feed took: with 60 peeked and the header ending after 39, 39 are
        // read and 21 stay queued.
        Result consumed = RecvExact(reinterpret_cast<uint8_t*>(buffer), taken, received);
        if (consumed != Done)
            return consumed;
    }
    return Done;
}

} }
