#pragma once

#include <cstddef>
#include <cstdint>

namespace corvanti { namespace Net {

namespace ProxyMessages { class HTTPConnectReply; }

// Blocking sends and receives on a connected socket, all bounded by one deadline, so that a
// silent peer cannot hold the calling thread.
class HandshakeIO
{
public:
    enum Result { Done, Closed, TimedOut, Failed };

    HandshakeIO(int fd, long timeoutMs);

    Result Send(const void* data, size_t size);
    // Exactly size bytes; received tells how many arrived when it ends early.
    Result RecvExact(uint8_t* data, size_t size, size_t& received);
    // Reads the reply up to its blank line and not a byte further.
    Result RecvHeader(ProxyMessages::HTTPConnectReply& reply);

    // errno of the last Failed result.
    int Error() const { return m_error; }

private:
    // Waits until the socket is ready for events; Done, TimedOut or Failed.
    Result Wait(short events);

    int m_fd;
    int64_t m_deadline;
    int m_error = 0;
};

} }
