#pragma once

#include <openssl/types.h>

#include <string>

namespace corvanti { namespace SSL {

// Whether the server certificate names host. A host that reads as an IPv6 address (a zone
// after "%" is ignored) or a dotted IPv4 address matches only IP-address entries of the
// subject alternative names, of its own length; any other host matches a DNS-name entry
// byte for byte (case-sensitive, no wildcards). Failing those, the last common name of the
// subject must equal the host text. depth only labels the log lines.
bool CertificateNamesHost(X509* certificate, const std::string& host, int depth);

} }
