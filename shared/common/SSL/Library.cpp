#include "SSL/SSL.h"

#include "Core/Logging.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace corvanti { namespace SSL {

// OpenSSL 3 locks for itself and needs no locking callbacks; starting it is idempotent.
void Initialize()
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
        log.Error("OPENSSL_init_ssl failed");
        ERR_clear_error();
        return;
    }
    log.Debug("Initialized %s.", OpenSSL_version(OPENSSL_VERSION));
}

// The library's global clean-up is left to its own exit handler: after OPENSSL_cleanup it
// cannot be started again, and the control library may start once more in this process.
void Cleanup()
{
    ERR_clear_error();
}

} }
