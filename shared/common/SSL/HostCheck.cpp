/*
 * Decides whether a certificate names a host. The host is first classified as an IP address or a
 * name, which selects the kind of subject alternative name that is compared. The first matching
 * entry ends the search with success; otherwise the subject's last common name gets the final say.
 */
#include "SSL/HostCheck.h"

#include "Core/Logging.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace corvanti { namespace SSL {

namespace {

// The bytes mean something only when isIp is set, and then only the first length of them: 16 for
// IPv6, 4 for IPv4.
struct IpHost
{
    bool isIp = false;
    unsigned char bytes[16];
    int length = 0;
};

IpHost ParseIpHost(const std::string& host)
{
    IpHost ip;
    const std::string address = host.substr(0, host.find('%'));
    if (address.size() < 64 && inet_pton(AF_INET6, address.c_str(), ip.bytes) == 1) {
        ip.isIp = true;
        ip.length = 16;
    } else if (inet_pton(AF_INET, host.c_str(), ip.bytes) == 1) {
        ip.isIp = true;
        ip.length = 4;
    }
    return ip;
}

// Comparing lengths first keeps memcmp inside both buffers, and a zero byte within the
// certificate's text cannot cut the comparison short.
bool SameText(const ASN1_STRING* text, const std::string& host)
{
    return ASN1_STRING_length(text) == static_cast<int>(host.size())
        && std::memcmp(ASN1_STRING_get0_data(text), host.data(), host.size()) == 0;
}

struct NamesDeleter
{
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};

}

bool CertificateNamesHost(X509* certificate, const std::string& host, int depth)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (!certificate)
        return false;
    const IpHost ip = ParseIpHost(host);

    std::unique_ptr<GENERAL_NAMES, NamesDeleter> names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    // A missing or undecodable extension gives null, which counts as no entries and leads on to
    // the common name.
    const int count = names ? sk_GENERAL_NAME_num(names.get()) : 0;
    for (int i = 0; i < count; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (!ip.isIp && name->type == GEN_DNS) {
            const ASN1_IA5STRING* dns = name->d.dNSName;
            if (ASN1_STRING_length(dns) <= 0)
                continue;
            log.Info("[%d]: dnsname '%.*s'", depth, ASN1_STRING_length(dns) < 255 ? ASN1_STRING_length(dns) : 255,
                     reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)));
            if (SameText(dns, host))
                return true;
        } else if (ip.isIp && name->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* address = name->d.iPAddress;
            if (ASN1_STRING_length(address) == ip.length
                && std::memcmp(ASN1_STRING_get0_data(address), ip.bytes, ip.length) == 0)
                return true;
        }
    }

    // Common names may be kept in any string type; compare their UTF-8 form.
    const X509_NAME* subject = X509_get_subject_name(certificate);
    std::string lastCommonName;
    // The search starts after index -1 and continues after each hit until it turns negative. With
    // common names "a" and then "b", only "b" is compared with the host.
    for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) {
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
        // A name that cannot be converted clears the variable, so an earlier common name does not
        // stand in for a bad last one. The buffer is then still null, which OPENSSL_free accepts.
        lastCommonName = length > 0 ? std::string(reinterpret_cast<const char*>(utf8), length) : std::string();
        OPENSSL_free(utf8);
        if (!lastCommonName.empty())
            log.Info("[%d]: cn: '%.255s'", depth, lastCommonName.c_str());
    }
    if (!lastCommonName.empty() && lastCommonName == host)
        return true;

    log.Info("[%d]: host check failed", depth);
    return false;
}

} }
