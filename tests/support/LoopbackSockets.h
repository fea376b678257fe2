#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvanti { namespace test {

// A listening TCP socket on 127.0.0.1 with a free port; it never accepts by itself, so a
// connection to it completes and then hears nothing.
class LoopbackListener
{
public:
    explicit LoopbackListener(int backlog = 16);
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

// A port on 127.0.0.1 that takes no connection, as a hung service's: it listens, never
// accepts, and its backlog is full, so that the SYN of a further connect is dropped and the
// connect hangs.
class HungPort
{
public:
    HungPort();
    ~HungPort();
    HungPort(const HungPort&) = delete;
    HungPort& operator=(const HungPort&) = delete;

    uint16_t Port() const { return m_listener.Port(); }
    std::string PortText() const { return std::to_string(Port()); }

private:
    LoopbackListener m_listener{ 0 };
    std::vector<int> m_fillers;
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
