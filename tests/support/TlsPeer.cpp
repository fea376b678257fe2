/*
 * Builds TLS links over a loopback socket pair, with either a raw OpenSSL peer or a second
 * transport at the server end. The two sides of a handshake wait for each other, so the server
 * side runs on its own thread, which is joined before its result is read. The peer's close methods
 * end only the socket; the SSL object stays until the destructor.
 */
#include "TlsPeer.h"

#include "IO/SSLTransport.h"
#include "LoopbackSockets.h"
#include "SSL/SSL.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace corvanti { namespace test {

std::unique_ptr<TlsPeer> TlsPeer::Connect(IO::Transport::Ptr& client, const std::string& name)
{
    corvanti::SSL::Initialize();
    int clientFd = -1;
    int serverFd = -1;
    if (!TcpPair(clientFd, serverFd))
        return nullptr;
    // These limits apply to each receive and send under SSL_accept, SSL_read and SSL_write.
    timeval limit{ 20, 0 };
    ::setsockopt(serverFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(serverFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));

    corvanti::SSL::Context serverContext = corvanti::SSL::CreateContextDH();
    ::SSL* ssl = serverContext ? SSL_new(serverContext.get()) : nullptr;
    if (!ssl) {
        ::close(clientFd);
        ::close(serverFd);
        return nullptr;
    }
    SSL_set_fd(ssl, serverFd);
    int accepted = 0;
    std::thread acceptor([&] { accepted = SSL_accept(ssl); });
    client = IO::CreateSSLTransport(name, clientFd, corvanti::SSL::CreateContextDH(), false, nullptr, 20000);
    // Without a client, SSL_accept could sit until the receive limit; the shutdown wakes it, so
    // join returns soon.
    if (!client)
        ::shutdown(serverFd, SHUT_RDWR);
    acceptor.join();
    if (!client || accepted != 1) {
        if (client)
            client->Shutdown();
        else
            ::close(clientFd);
        client.reset();
        SSL_free(ssl);
        ::close(serverFd);
        // OpenSSL's error queue belongs to the thread, and old entries could be taken for the
        // error of a later call on another link.
        ERR_clear_error();
        return nullptr;
    }
    return std::unique_ptr<TlsPeer>(new TlsPeer(ssl, serverFd));
}

TlsPeer::~TlsPeer()
{
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_fd >= 0)
        ::close(m_fd);
    ERR_clear_error();
}

bool TlsPeer::Write(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int n = SSL_write(m_ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string TlsPeer::Read(size_t n)
{
    std::string got;
    while (got.size() < n) {
        char buffer[16384];
        // For n = 20000 the first read asks for 16384 bytes and, if all of them come, the next for
        // 3616.
        const size_t want = std::min(sizeof(buffer), n - got.size());
        const int r = SSL_read(m_ssl, buffer, static_cast<int>(want));
        if (r <= 0)
            break;
        got.append(buffer, static_cast<size_t>(r));
    }
    ERR_clear_error();
    return got;
}

std::string TlsPeer::ReadToEnd()
{
    // No link delivers this many bytes, so the loop stops only at the link's end, an error or the
    // receive limit.
    return Read(static_cast<size_t>(-1));
}

void TlsPeer::CloseNotify()
{
    SSL_shutdown(m_ssl);
    CloseAbruptly();
}

void TlsPeer::CloseAbruptly()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // With -1 the destructor does not close a number that may by then belong to another socket.
    m_fd = -1;
}

void TlsPeer::Reset()
{
    if (m_fd >= 0) {
        // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
        // orderly end.
        linger abort{ 1, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    }
    CloseAbruptly();
}

bool TransportPair(IO::Transport::Ptr& client, IO::Transport::Ptr& server)
{
    corvanti::SSL::Initialize();
    int clientFd = -1;
    int serverFd = -1;
    if (!TcpPair(clientFd, serverFd))
        return false;
    std::thread acceptor([&] {
        server = IO::CreateSSLTransport("[127.0.0.1]:server", serverFd, corvanti::SSL::CreateContextDH(), true, nullptr, 20000);
    });
    client = IO::CreateSSLTransport("[127.0.0.1]:client", clientFd, corvanti::SSL::CreateContextDH(), false, nullptr, 20000);
    acceptor.join();
    if (!client)
        ::close(clientFd);
    if (!server)
        ::close(serverFd);
    return client && server;
}

} }
