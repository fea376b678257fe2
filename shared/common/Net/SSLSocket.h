#pragma once

#include "IO/Socket.h"

#include <openssl/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace corvanti { namespace Net {

// The TLS socket beneath every transport. The receive thread reads while the send thread
// writes and any thread may close: the descriptor is non-blocking, every call into the TLS
// connection is made under one lock, and that lock is never held while waiting for the
// descriptor (poll), so a read never blocks a write or a close.
class SSLSocket : public IO::Socket
{
public:
    // Takes ownership of ssl (an OpenSSL SSL* after its handshake, set up by CreateSSL).
    static std::shared_ptr<IO::Socket> Create(const std::string& name, void* ssl);

    ~SSLSocket() override;
    int Read(char* buffer, size_t n, int* err) override;
    int Write(const char* buffer, size_t n, int* err) override;
    bool IsOpen() override;
    void Close() override;
    int GetType() override;
    void Release() override;

private:
    SSLSocket(const std::string& name, ::SSL* ssl);

    // Waits, without the lock, until the descriptor is ready for the TLS library's wish
    // (want is SSL_ERROR_WANT_READ or SSL_ERROR_WANT_WRITE), the socket is closed or
    // timeoutMs passes (-1: no limit); false on time-out.
    bool WaitReady(std::unique_lock<std::mutex>& lock, int want, int timeoutMs);
    // The error value of a failed TLS call whose SSL_get_error was sslError.
    int ErrorOf(int sslError);

    std::mutex m_lock;
    std::condition_variable m_idle;
    ::SSL* m_ssl;
    int m_fd;
    int m_wakeFd;      // eventfd that Close signals, so that no waiter can sleep through it
    int m_waiting = 0; // threads in poll on m_fd
    bool m_closed = false;
    // A write gave up past its deadline: the record it began can never be finished, so no
    // later write may follow it on this connection.
    bool m_writeAbandoned = false;
};

} }
