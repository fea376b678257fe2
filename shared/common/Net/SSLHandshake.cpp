#include "Net/SSLHandshake.h"

#include "Core/Logging.h"
#include "Core/Tools.h"
#include "Net/SocketBIO.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

namespace corvanti { namespace Net {

bool WaitForSSL(int fd, int want, int wakeFd, int timeoutMs)
{
    pollfd fds[2];
    fds[0].fd = fd;
    fds[0].events = want == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    fds[0].revents = 0;
    fds[1].fd = wakeFd;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    const int64_t deadline = timeoutMs < 0 ? 0 : Core::Tools::MonotonicTime() + timeoutMs;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const int64_t left = deadline - Core::Tools::MonotonicTime();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = ::poll(fds, count, wait);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true; // let the next TLS call report the real problem
    }
}

::SSL* CreateSSL(SOCKET fd, const SSL::Context& context, bool server, int timeoutMs, int* fdFlags)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (!context) {
        log.Error("No SSL Context provided");
        ERR_clear_error();
        return nullptr;
    }
    ::SSL* connection = SSL_new(context.get());
    if (!connection) {
        log.Error("Unable to create SSL object");
        ERR_clear_error();
        return nullptr;
    }

    const int flags = ::fcntl(fd, F_GETFL);
    if (fdFlags)
        *fdFlags = flags;
    BIO* bio = flags < 0 ? nullptr : NewSocketBIO(fd);
    if (!bio || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        log.Error("Unable to setup SSL connection");
        BIO_free(bio);
        SSL_free(connection);
        ERR_clear_error();
        return nullptr;
    }
    SSL_set_bio(connection, bio, bio);
    // Reads and writes run on two threads and poll the descriptor for themselves: a write
    // must never have to read (no renegotiation), and may end after any whole record.
    SSL_set_options(connection, SSL_OP_NO_RENEGOTIATION);
    SSL_set_mode(connection, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (server)
        SSL_set_accept_state(connection);
    else
        SSL_set_connect_state(connection);

    const int64_t deadline = Core::Tools::MonotonicTime() + timeoutMs;
    bool done = false;
    for (;;) {
        const int result = SSL_do_handshake(connection);
        if (result == 1) {
            done = true;
            break;
        }
        const int error = SSL_get_error(connection, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            break;
        const int64_t left = deadline - Core::Tools::MonotonicTime();
        if (left <= 0 || !WaitForSSL(fd, error, -1, static_cast<int>(left))) {
            log.Error("TLS handshake timed out after %d ms", timeoutMs);
            break;
        }
    }
    if (!done) {
        const long verdict = SSL_get_verify_result(connection);
        if (verdict != X509_V_OK)
            log.Error("Peer certificate refused: %s", X509_verify_cert_error_string(verdict));
        log.Error(server ? "Failed to perform SSL accept" : "Failed to perform SSL connect");
        SSL_free(connection);
        ::fcntl(fd, F_SETFL, flags);
        ERR_clear_error();
        return nullptr;
    }
    return connection;
}

} }
