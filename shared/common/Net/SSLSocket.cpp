#include "Net/SSLSocket.h"

#include "Core/Tools.h"
#include "Net/SSLHandshake.h"
#include "Net/SocketBIO.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanti { namespace Net {

std::shared_ptr<IO::Socket> SSLSocket::Create(const std::string& name, void* ssl)
{
    return std::shared_ptr<IO::Socket>(new SSLSocket(name, static_cast<::SSL*>(ssl)));
}

SSLSocket::SSLSocket(const std::string& name, ::SSL* ssl)
    : m_ssl(ssl)
    , m_fd(ssl ? SSL_get_fd(ssl) : -1)
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_description = name;
}

SSLSocket::~SSLSocket()
{
    Close();
    Release();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

int SSLSocket::ErrorOf(int sslError)
{
    if (sslError == SSL_ERROR_ZERO_RETURN)
        return ECONNRESET;
    if (sslError == SSL_ERROR_SYSCALL) {
        // Nothing queued and no errno: the peer went away without a close notification.
        const int error = SocketBIOErrno(SSL_get_rbio(m_ssl));
        return error ? error : ECONNRESET;
    }
    if (sslError == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return ECONNRESET;
    return sslError;
}

bool SSLSocket::WaitReady(std::unique_lock<std::mutex>& lock, int want, int timeoutMs)
{
    ++m_waiting;
    const int fd = m_fd;
    lock.unlock();
    const bool ready = WaitForSSL(fd, want, m_wakeFd, timeoutMs);
    lock.lock();
    if (--m_waiting == 0)
        m_idle.notify_all();
    return ready;
}

int SSLSocket::Read(char* buffer, size_t n, int* err)
{
    if (n == 0)
        return 0;
    const int want = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (!m_ssl || m_closed) {
            *err = ENOTSOCK;
            return -1;
        }
        ERR_clear_error();
        const int r = SSL_read(m_ssl, buffer, want);
        if (r > 0) {
            CountRead(static_cast<size_t>(r));
            return r;
        }
        const int error = SSL_get_error(m_ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            WaitReady(lock, error, -1);
            continue;
        }
        *err = ErrorOf(error);
        ERR_clear_error();
        return r < 0 ? r : 0;
    }
}

int SSLSocket::Write(const char* buffer, size_t n, int* err)
{
    const int want = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    const int64_t deadline = WriteDeadline();
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (!m_ssl || m_closed) {
            *err = ENOTSOCK;
            return -1;
        }
        if (m_writeAbandoned) {
            *err = ETIMEDOUT;
            return -1;
        }
        ERR_clear_error();
        const int r = SSL_write(m_ssl, buffer, want);
        if (r > 0) {
            CountWritten(static_cast<size_t>(r));
            return r;
        }
        const int error = SSL_get_error(m_ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (deadline == kNoWait) {
                ERR_clear_error();
                *err = EAGAIN;
                return -1;
            }
            int timeoutMs = -1;
            if (deadline != 0) {
                const int64_t left = deadline - Core::Tools::MonotonicTime();
                timeoutMs = left > 0 ? static_cast<int>(std::min<int64_t>(left, INT_MAX)) : 0;
            }
            if (timeoutMs == 0 || !WaitReady(lock, error, timeoutMs)) {
                m_writeAbandoned = true;
                ERR_clear_error();
                *err = ETIMEDOUT;
                return -1;
            }
            continue;
        }
        *err = ErrorOf(error);
        ERR_clear_error();
        return r < 0 ? r : -1;
    }
}

bool SSLSocket::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ssl && !m_closed && SSL_get_shutdown(m_ssl) == 0;
}

void SSLSocket::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_ssl || m_closed)
        return;
    m_closed = true;
    // Tell the peer, without waiting for its answer; a full send buffer just loses it.
    if (!(SSL_get_shutdown(m_ssl) & SSL_SENT_SHUTDOWN))
        SSL_shutdown(m_ssl);
    // Closing a descriptor does not wake a thread blocked on it; shutting it down does, and
    // the event wakes anyone who might poll it a moment later.
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        ssize_t ignored = ::write(m_wakeFd, &one, sizeof(one));
        (void)ignored;
    }
    ERR_clear_error();
}

void SSLSocket::Release()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_ssl)
        return;
    if (!m_closed) {
        lock.unlock();
        Close();
        lock.lock();
        if (!m_ssl)
            return;
    }
    // Nobody may still be polling the descriptor when its number goes back to the system.
    m_idle.wait(lock, [this] { return m_waiting == 0; });
    SSL_free(m_ssl);
    m_ssl = nullptr;
    ::close(m_fd);
    m_fd = -1;
    ERR_clear_error();
}

int SSLSocket::GetType()
{
    return 1;
}

} }
