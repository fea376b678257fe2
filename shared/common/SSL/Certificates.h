#pragma once

#include <openssl/types.h>

#include <deque>
#include <string>

namespace corvanti { namespace SSL {

// The certificates of a PEM text: the first one (the leaf) and those that follow it, in order.
class Certificates
{
public:
    explicit Certificates(const std::string& pem);
    ~Certificates();
    Certificates(const Certificates&) = delete;
    Certificates& operator=(const Certificates&) = delete;

    // The first certificate was read.
    bool IsLoaded() const { return m_loaded; }
    X509* Leaf() const { return m_leaf; }
    const std::deque<X509*>& Chain() const { return m_chain; }
    // Leaf and chain.
    size_t Count() const { return m_leaf ? 1 + m_chain.size() : 0; }
    X509* At(size_t i) const { return i == 0 ? m_leaf : m_chain.at(i - 1); }

private:
    bool m_loaded = false;
    BIO* m_reader = nullptr;
    X509* m_leaf = nullptr;
    std::deque<X509*> m_chain;
};

// Whether two certificates are the same certificate, compared whole (their DER encodings).
bool SameCertificate(X509* a, X509* b);

} }
