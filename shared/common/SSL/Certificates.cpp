#include "SSL/Certificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

namespace corvanti { namespace SSL {

Certificates::Certificates(const std::string& pem)
{
    if (pem.empty())
        return;
    m_reader = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!m_reader)
        return;
    m_leaf = PEM_read_bio_X509(m_reader, nullptr, nullptr, nullptr);
    m_loaded = m_leaf != nullptr;
    if (!m_loaded)
        return;
    // Reading ends at the first block that is not a certificate (or at the end, where the
    // reader leaves a "no start line" error behind for the caller to judge).
    while (X509* next = PEM_read_bio_X509(m_reader, nullptr, nullptr, nullptr))
        m_chain.push_back(next);
}

Certificates::~Certificates()
{
    while (!m_chain.empty()) {
        X509_free(m_chain.front());
        m_chain.pop_front();
    }
    X509_free(m_leaf);
    BIO_free(m_reader);
}

bool SameCertificate(X509* a, X509* b)
{
    if (!a || !b)
        return false;
    unsigned char* derA = nullptr;
    unsigned char* derB = nullptr;
    const int lengthA = i2d_X509(a, &derA);
    const int lengthB = i2d_X509(b, &derB);
    const bool same = lengthA > 0 && lengthA == lengthB && std::memcmp(derA, derB, lengthA) == 0;
    OPENSSL_free(derA);
    OPENSSL_free(derB);
    return same;
}

} }
