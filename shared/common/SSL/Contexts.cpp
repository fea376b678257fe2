/*
 * Builds the two kinds of TLS context and checks peers during the handshake. One builder makes an
 * anonymous Diffie-Hellman context without certificates; the other makes a verifying context that
 * trusts the root CA and carries either an identity or a host name. The host name travels in a
 * slot of the SSL_CTX, where the verification callback finds it again through the connection being
 * checked. Each builder works on a raw SSL_CTX, frees it on every failing path and wraps it in the
 * shared handle only as its last step. The thread's OpenSSL error queue is shared state: identity
 * loading reads it, so it is emptied before that work starts.
 */
#include "SSL/SSL.h"

#include "Core/Logging.h"
#include "SSL/Certificates.h"
#include "SSL/HostCheck.h"
#include "SSL/PrivateKey.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace corvanti { namespace SSL {

namespace {

const char kNoContext[] = "SSL_CTX_new failed (m/b you forgot to invoke SSL_library_init() in main)";

// The host name copy lives in its own slot of the context and is freed with the context
// itself, so a connection that outlives the caller's handle never sees it dangling.
void FreeHostname(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*)
{
    // OpenSSL runs this for contexts whose slot was never filled too; the pointer is then null,
    // which free accepts.
    std::free(pointer);
}

int HostnameIndex()
{
    // The static makes one registration serve the whole process, even when threads race to the
    // first call. A failed registration (-1) is remembered as well, so the caller must check for a
    // negative index before storing anything.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeHostname);
    return index;
}

// Takes over the caller's single reference. Each connection made from the context holds a
// reference of its own, so dropping the last handle does not pull the context from under a live
// connection.
Context Own(SSL_CTX* context)
{
    return Context(context, SSL_CTX_free);
}

// The server side of an anonymous handshake needs Diffie-Hellman parameters: the published
// 2048-bit group of RFC 7919, never generated at run time.
EVP_PKEY* NewDHParameters(Core::Logging::Logger& log)
{
    EVP_PKEY_CTX* maker = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    if (!maker) {
        log.Error("DH_new failed");
        return nullptr;
    }
    EVP_PKEY* parameters = nullptr;
    char group[] = "ffdhe2048";
    // The parameter array only points at group, so that buffer must live until the fromdata call
    // is done. Length 0 makes OpenSSL measure the text itself.
    const OSSL_PARAM settings[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_PKEY_fromdata_init(maker) != 1
        || EVP_PKEY_fromdata(maker, &parameters, EVP_PKEY_KEY_PARAMETERS, const_cast<OSSL_PARAM*>(settings)) != 1) {
        log.Error("DH_new DH_generate_parameters_ex");
        EVP_PKEY_CTX_free(maker);
        return nullptr;
    }
    EVP_PKEY_CTX_free(maker);

    EVP_PKEY_CTX* checker = EVP_PKEY_CTX_new_from_pkey(nullptr, parameters, nullptr);
    if (!checker || EVP_PKEY_param_check(checker) != 1) {
        log.Error("DH_check failed");
        EVP_PKEY_CTX_free(checker);
        EVP_PKEY_free(parameters);
        return nullptr;
    }
    EVP_PKEY_CTX_free(checker);
    // The caller owns the result and must free it unless a context takes it over.
    return parameters;
}

bool AddRootCA(SSL_CTX* context, Core::Logging::Logger& log)
{
    Certificates ca(GetRootCA());
    if (!ca.IsLoaded()) {
        log.Error("Failed to load CA certificate");
        return false;
    }
    // The store takes its own reference, so the local object may release the certificate on
    // return.
    if (X509_STORE_add_cert(SSL_CTX_get_cert_store(context), ca.Leaf()) != 1) {
        log.Error("X509_STORE_add_cert(CA) failed");
        return false;
    }
    return true;
}

bool UseIdentity(SSL_CTX* context, const std::string& identityPem, Core::Logging::Logger& log)
{
    Certificates certificates(identityPem);
    PrivateKey key(identityPem);
    if (!certificates.IsLoaded() || !key.IsLoaded()) {
        log.Error("Failed to load Identity");
        return false;
    }
    // The certificate goes in before the key: SSL_CTX_use_PrivateKey further down then refuses a
    // key that does not belong to it.
    if (SSL_CTX_use_certificate(context, certificates.Leaf()) != 1) {
        log.Error("SSL_CTX_use_certificate failed: %lu", ERR_peek_last_error());
        return false;
    }
    SSL_CTX_clear_extra_chain_certs(context);
    size_t added = 0;
    for (X509* certificate : certificates.Chain()) {
        // The context takes over the reference on success.
        if (!X509_up_ref(certificate) || SSL_CTX_add_extra_chain_cert(context, certificate) != 1) {
            X509_free(certificate);
            log.Error("SSL_CTX_add_extra_chain_cert failed");
            break;
        }
        ++added;
    }
    // Reading PEM blocks until none is left ends with a "no start line" error, which is the normal
    // end and is tolerated. Any other newest error rejects the identity. This works only because
    // CreateContext emptied the queue beforehand.
    const unsigned long last = ERR_peek_last_error();
    if (last != 0 && !(ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE)) {
        log.Error("Failed adding certificates to chain: %lu", last);
        return false;
    }
    // Catches a loop that broke off without leaving an OpenSSL error: with two chain certificates
    // and a failure on the second, added is 1 and the sizes differ.
    if (added != certificates.Chain().size()) {
        log.Error("Not each certificate was added to chain");
        return false;
    }
    if (SSL_CTX_use_PrivateKey(context, key.Key()) != 1) {
        log.Error("SSL_CTX_use_PrivateKey failed: %lu", ERR_peek_last_error());
        return false;
    }
    return true;
}

}

Context CreateContextDH()
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    EVP_PKEY* parameters = NewDHParameters(log);
    if (!parameters) {
        ERR_clear_error();
        return Context();
    }
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    if (!context) {
        log.Error(kNoContext);
        EVP_PKEY_free(parameters);
        ERR_clear_error();
        return Context();
    }
    // A set0 call passes ownership on success only. The parameters are therefore freed by hand in
    // this failure branch, while later branches free just the context, which frees them too.
    if (SSL_CTX_set0_tmp_dh_pkey(context, parameters) != 1) {
        log.Error("SSL_CTX_set0_tmp_dh_pkey failed");
        EVP_PKEY_free(parameters);
        SSL_CTX_free(context);
        ERR_clear_error();
        return Context();
    }
    // The local service speaks only anonymous Diffie-Hellman, which OpenSSL 3 allows at
    // security level 0 and below TLS 1.3 only; both are limited to this context.
    SSL_CTX_set_security_level(context, 0);
    if (SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) != 1
        || SSL_CTX_set_cipher_list(context, "ADH-AES256-SHA") != 1) {
        log.Error("SSL_CTX_set_cipher_list failed");
        SSL_CTX_free(context);
        ERR_clear_error();
        return Context();
    }
    // An anonymous cipher suite sends no certificate, so there is nothing for a verification
    // callback to look at.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return Own(context);
}

Context CreateContext(const std::string& identityPem, const std::string& hostname)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    // Equal answers mean both are empty or both are filled, and either is refused. Exactly one
    // filled argument gives true against false and passes.
    if (identityPem.empty() == hostname.empty()) {
        log.Error("bad arguments");
        return Context();
    }
    // Errors left on this thread by someone else must not count as ours below.
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    if (!context) {
        log.Error(kNoContext);
        ERR_clear_error();
        return Context();
    }
    // The built-in CA is the only trust anchor: the platform's default roots are not loaded.
    if (!AddRootCA(context, log)) {
        log.Error("Unable to add CA to SSL_CTX");
        SSL_CTX_free(context);
        ERR_clear_error();
        return Context();
    }
    // In a server role these flags also demand a certificate from the client and end the handshake
    // if none comes; in a client role the second flag has no effect.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, VerifyCB);

    if (!identityPem.empty() && !UseIdentity(context, identityPem, log)) {
        SSL_CTX_free(context);
        ERR_clear_error();
        return Context();
    }
    if (!hostname.empty()) {
        char* copy = strdup(hostname.c_str());
        // Until the slot accepts the copy it still belongs to this function, hence the free below,
        // which is harmless when strdup returned null. After success only FreeHostname may release
        // it.
        if (!copy || HostnameIndex() < 0 || SSL_CTX_set_ex_data(context, HostnameIndex(), copy) != 1) {
            std::free(copy);
            log.Error("failed to allocate memory to store hostname");
            SSL_CTX_free(context);
            ERR_clear_error();
            return Context();
        }
    }
    // Drops leftovers such as the tolerated end-of-PEM error, which could otherwise be taken for a
    // failure of a later TLS call on this thread.
    ERR_clear_error();
    return Own(context);
}

// OpenSSL calls this for the certificates of the chain, with its own verdict in preverified. A
// rejection is passed on unchanged; this function can only add a refusal, never lift one.
int VerifyCB(int preverified, X509_STORE_CTX* store)
{
    if (!preverified)
        return 0;
    const int depth = X509_STORE_CTX_get_error_depth(store);
    // Depth 0 is the peer's own certificate. Issuers above it need no host name, so the chain
    // verdict is enough for them.
    if (depth > 0)
        return 1;
    ::SSL* connection = static_cast<::SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    SSL_CTX* context = connection ? SSL_get_SSL_CTX(connection) : nullptr;
    const char* hostname = context ? static_cast<const char*>(SSL_CTX_get_ex_data(context, HostnameIndex())) : nullptr;
    // A context built from an identity has an empty slot: its peer has to chain to the root CA but
    // is not tied to a name.
    if (!hostname)
        return 1;

    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("[%d]: hostname: '%.255s'", depth, hostname);
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    if (!certificate || !CertificateNamesHost(certificate, hostname, depth)) {
        // The chain itself passed, so the reason must be set here for the connection's verify
        // result to show a mismatch.
        X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
        return 0;
    }
    return 1;
}

} }
