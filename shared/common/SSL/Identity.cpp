/*
 * Checks an identity text against the root CA and reports a single yes or no. The steps run in
 * order and stop at the first failure: load both texts, check the root's own signature, optionally
 * match the private key, require the root as the last certificate, verify the chain, then check
 * the dates. The public entry point refuses empty input, logs the OpenSSL reason after a failure
 * and leaves the thread's error queue empty.
 */
#include "SSL/SSL.h"

#include "Core/Logging.h"
#include "SSL/Certificates.h"
#include "SSL/PrivateKey.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <ctime>
#include <memory>
#include <string>

namespace corvanti { namespace SSL {

namespace {

// asctime_r ends its text with a newline, as in "Thu Jan  1 00:00:00 1970\n", which would split
// the log line. A date it cannot format gives an empty text.
std::string AsText(const struct tm& broken)
{
    char text[64] = {0};
    if (!asctime_r(&broken, text))
        return std::string();
    std::string result(text);
    if (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}

// start <= now < end, both read; logs the two dates.
bool IsCurrent(X509* certificate, time_t now, Core::Logging::Logger& log)
{
    time_t start = 0;
    time_t end = 0;
    struct tm startTm;
    struct tm endTm;
    // Both dates are decoded before either is judged, so one unreadable date does not keep the
    // other out of the log. A broken-down time is used only if its decoding succeeded.
    const bool startRead = DecodeASN1Time(X509_get0_notBefore(certificate), start, &startTm);
    const bool endRead = DecodeASN1Time(X509_get0_notAfter(certificate), end, &endTm);
    if (startRead)
        log.Info("Issue  date: %s", AsText(startTm).c_str());
    if (endRead)
        log.Info("Expire date: %s", AsText(endTm).c_str());
    // The end is exclusive: with start 100 and end 200, a now of 100 or 199 passes and 200 fails.
    return startRead && endRead && start <= now && now < end;
}

// The chain check trusts the root CA alone: neither the platform's roots nor a self-signed
// leaf may stand in for it. Dates are checked apart, on every certificate of the identity.
bool VerifyChain(X509* ca, const Certificates& identity, Core::Logging::Logger& log)
{
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    // The stack only borrows the certificates from identity, so its deleter frees the stack alone;
    // freeing the elements as well would release them twice. The context is declared last and so
    // destroyed first, while the store and stack it points to still exist.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)>
        untrusted(sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_free(s); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!store || !untrusted || !context || X509_STORE_add_cert(store.get(), ca) != 1)
        return false;
    // The whole identity is offered as material for building the path. Being in this list gives a
    // certificate no trust; only the store does that.
    for (size_t i = 0; i < identity.Count(); ++i)
        if (!sk_X509_push(untrusted.get(), identity.At(i)))
            return false;
    if (X509_STORE_CTX_init(context.get(), store.get(), identity.Leaf(), untrusted.get()) != 1)
        return false;
    // Set after the init call, which resets the parameters. The first flag has the root's own
    // signature checked, which OpenSSL skips by default; the second leaves dates to Validate.
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CHECK_SS_SIGNATURE | X509_V_FLAG_NO_CHECK_TIME);
    if (X509_verify_cert(context.get()) != 1) {
        log.Error("failed to verify x509_store (%s)",
                  X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
        return false;
    }
    return true;
}

bool Validate(const std::string& identityPem, bool checkPrivateKey, Core::Logging::Logger& log)
{
    Certificates ca(GetRootCA());
    Certificates identity(identityPem);
    if (!ca.IsLoaded() || !identity.IsLoaded()) {
        log.Error("failed to load x509");
        return false;
    }

    EVP_PKEY* caKey = X509_get0_pubkey(ca.Leaf());
    if (!caKey) {
        log.Error("failed to get public key");
        return false;
    }
    // Verifying the root with its own public key proves that it is self-signed and intact.
    if (X509_verify(ca.Leaf(), caKey) != 1) {
        log.Error("failed to verify public key");
        return false;
    }

    if (checkPrivateKey) {
        PrivateKey key(identityPem);
        if (!key.IsLoaded()) {
            log.Error("failed to read private key");
            return false;
        }
        if (X509_check_private_key(identity.Leaf(), key.Key()) != 1) {
            log.Error("failed to verify private key");
            return false;
        }
    }

    // The index relies on a loaded identity holding at least one certificate; a count of 0 would
    // wrap around.
    if (!SameCertificate(identity.At(identity.Count() - 1), ca.Leaf())) {
        log.Error("unexpected ca");
        return false;
    }

    if (!VerifyChain(ca.Leaf(), identity, log))
        return false;

    // Read once, so every certificate, the root at the end included, is judged at the same
    // instant.
    const time_t now = std::time(nullptr);
    for (size_t i = 0; i < identity.Count(); ++i) {
        if (!IsCurrent(identity.At(i), now, log)) {
            log.Error("Failing due to: Certificate is expired");
            return false;
        }
    }
    return true;
}

}

bool ValidateIdentity(const std::string& identityPem, bool checkPrivateKey)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (GetRootCA().empty() || identityPem.empty()) {
        log.Error("Failing due to: Empty identity");
        return false;
    }
    const bool valid = Validate(identityPem, checkPrivateKey, log);
    if (!valid) {
        char reason[256] = {0};
        // The reason has to be fetched before the queue is cleared below. Peeking returns the
        // oldest queued error.
        ERR_error_string_n(ERR_peek_error(), reason, sizeof(reason));
        log.Error("Failing due to error: %.255s", reason);
    }
    ERR_clear_error();
    return valid;
}

} }
