/*
 * Turns a connected descriptor into a transport: Net::CreateSSL does the handshake, ChainHasRootCA
 * vets what the peer sent, and only then is the connection wrapped in a socket and a transport.
 * The exits clear OpenSSL's per-thread error queue, since leftover entries can mislead a later
 * SSL_get_error on this thread.
 */
#include "IO/SSLTransport.h"

#include "Core/Logging.h"
#include "Net/SSLHandshake.h"
#include "Net/SSLSocket.h"
#include "SSL/Certificates.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>

namespace corvanti { namespace IO {

namespace {

// A peer that sends certificates must send the root CA itself among them.
bool ChainHasRootCA(::SSL* connection)
{
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(connection);
    if (!chain)
        return true; // anonymous Diffie-Hellman: no certificates at all
    SSL::Certificates ca(SSL::GetRootCA());
    if (!ca.IsLoaded())
        return false;
    // The root may stand at any position, so the whole chain is searched; an empty chain ends in
    // false.
    for (int i = 0; i < sk_X509_num(chain); ++i)
        if (SSL::SameCertificate(sk_X509_value(chain, i), ca.Leaf()))
            return true;
    return false;
}

}

Transport::Ptr CreateSSLTransport(const std::string& name, SOCKET fd, SSL::Context context, bool server,
                                  long* serial, int handshakeTimeoutMs)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (serial)
        *serial = 0;
    // Receives the descriptor's flags, so that a refused chain can put them back.
    int fdFlags = 0;
    ::SSL* connection = Net::CreateSSL(fd, context, server, handshakeTimeoutMs, &fdFlags);
    if (!connection) {
        log.Error("Failed to create SSL object");
        ERR_clear_error();
        return Transport::Ptr();
    }
    if (!ChainHasRootCA(connection)) {
        log.Error("unexpected ca");
        // The descriptor stays the caller's, in the mode it came in.
        SSL_free(connection);
        ::fcntl(fd, F_SETFL, fdFlags);
        ERR_clear_error();
        return Transport::Ptr();
    }
    if (serial) {
        // The get0 call lends the certificate without adding a reference, so it must not be freed
        // here.
        X509* certificate = SSL_get0_peer_certificate(connection);
        if (certificate) {
            *serial = ASN1_INTEGER_get(X509_get0_serialNumber(certificate));
            log.Debug("Cert serial of '%s' is %ld", name.c_str(), *serial);
        }
    }
    Transport::Ptr transport = Transport::Create(Net::SSLSocket::Create(name, connection));
    if (transport)
        transport->SetDirection(server ? Transport::Incoming : Transport::Outgoing);
    ERR_clear_error();
    return transport;
}

} }
