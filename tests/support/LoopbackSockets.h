#pragma once

#include <cstdint>

namespace corvanti { namespace test {

// A listening TCP socket on 127.0.0.1 with a free port; it never accepts by itself, so a
// connection to it completes and then hears nothing.
class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return m_port; }
    // The next connection, or -1 after timeoutMs.
    int Accept(int timeoutMs = 20000);

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A blocking TCP socket connected to 127.0.0.1:port, or -1.
int ConnectTcp(uint16_t port);

// Two connected blocking TCP sockets over loopback; false on failure.
bool TcpPair(int& client, int& server);

// Whether fd is an open descriptor.
bool IsOpenDescriptor(int fd);

} }

namespace corvanti { namespace test {

// The descriptor of this process connected to the far end of fd (a loopback TCP socket of
// this process too), or -1 when there is none any more.
int OtherEnd(int fd);

} }
