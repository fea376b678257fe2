#pragma once

#include <openssl/types.h>

#include <ctime>
#include <memory>
#include <string>

namespace corvanti { namespace SSL {

// A shared, owning handle of one TLS context; an empty handle means failure.
typedef std::shared_ptr<SSL_CTX> Context;

// Sets the TLS library up before the first context is made. May run again after Cleanup.
void Initialize();
// Leaves the library usable: it cannot be started again once torn down for good.
void Cleanup();

// The context of the link to the local service: anonymous Diffie-Hellman ("ADH-AES256-SHA"),
// TLS 1.2 at most, no certificates on either side.
Context CreateContextDH();

// A verifying context whose only trust anchor is GetRootCA(). Exactly one argument is
// non-empty: with a host name the server's certificate must name that host; with an
// identity (certificate, chain and key in PEM) the context presents it.
Context CreateContext(const std::string& identityPem, const std::string& hostname);

// Checks an issued certificate text (certificate, chain, ending with the root CA, and, when
// checkPrivateKey is set, a key matching the certificate) against GetRootCA(), including the
// validity dates of every certificate. Logs its reasons; false for every failure.
bool ValidateIdentity(const std::string& identityPem, bool checkPrivateKey);

// The certificate authority (one PEM certificate) that web servers and issued certificates
// lead to: the text of the file named by the global setting "ca_file" when that is set,
// else the one built into the program. Read on first use and kept for the process's life;
// empty when the configured file cannot be used (nothing is trusted then).
const std::string& GetRootCA();

// Decodes a certificate time (UTCTime or GeneralizedTime, read as UTC; anything after the
// seconds is ignored). False, with seconds unchanged, for another type or a malformed text.
bool DecodeASN1Time(const ASN1_TIME* time, time_t& seconds, struct tm* broken = nullptr);

// The verification callback of a context made with a host name (see HostCheck.h).
int VerifyCB(int preverified, X509_STORE_CTX* store);

} }

// The built-in certificate authority, one PEM certificate (generated from a resource file).
extern "C" const char corvanti_ca_v3[];
