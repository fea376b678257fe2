#include "SSL/PrivateKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace corvanti { namespace SSL {

namespace {

// Refuses to ask for a pass phrase: an encrypted key does not load.
int NoPassword(char*, int, int, void*)
{
    return 0;
}

}

PrivateKey::PrivateKey(const std::string& pem)
{
    if (pem.empty())
        return;
    m_reader = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!m_reader)
        return;
    m_key = PEM_read_bio_PrivateKey(m_reader, nullptr, NoPassword, nullptr);
    m_loaded = m_key != nullptr;
}

PrivateKey::~PrivateKey()
{
    EVP_PKEY_free(m_key);
    BIO_free(m_reader);
}

} }
