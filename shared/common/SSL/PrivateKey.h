#pragma once

#include <openssl/types.h>

#include <string>

namespace corvanti { namespace SSL {

// The first private key of a PEM text (no pass phrase).
class PrivateKey
{
public:
    explicit PrivateKey(const std::string& pem);
    ~PrivateKey();
    PrivateKey(const PrivateKey&) = delete;
    PrivateKey& operator=(const PrivateKey&) = delete;

    bool IsLoaded() const { return m_loaded; }
    EVP_PKEY* Key() const { return m_key; }

private:
    bool m_loaded = false;
    BIO* m_reader = nullptr;
    EVP_PKEY* m_key = nullptr;
};

} }
