#pragma once

#include "IO/Transport.h"

#include <openssl/types.h>

#include <memory>
#include <string>

namespace corvanti { namespace test {

// The far end of a loopback TLS link (anonymous Diffie-Hellman, as the local service
// speaks it), driven by the test with plain blocking OpenSSL calls. Its reads give up after
// 20 s, so a test that waits for bytes that never come fails instead of hanging.
class TlsPeer
{
public:
    // Connects a transport of ours (client side) to a new peer; null on failure.
    static std::unique_ptr<TlsPeer> Connect(IO::Transport::Ptr& client, const std::string& name = "[127.0.0.1]:peer");
    ~TlsPeer();

    bool Write(const std::string& bytes);
    // Up to n bytes: fewer when the link ended or went quiet for 20 s.
    std::string Read(size_t n);
    // Reads until the link ends; what came.
    std::string ReadToEnd();
    // Sends the close notification, then closes the socket.
    void CloseNotify();
    // Closes the socket without a close notification.
    void CloseAbruptly();
    // Closes the socket with a TCP reset.
    void Reset();
    int Fd() const { return m_fd; }

private:
    TlsPeer(::SSL* ssl, int fd) : m_ssl(ssl), m_fd(fd) {}
    ::SSL* m_ssl;
    int m_fd;
};

// Two transports of ours over one loopback TLS link (client and server side).
bool TransportPair(IO::Transport::Ptr& client, IO::Transport::Ptr& server);

} }
