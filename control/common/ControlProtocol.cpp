/*
 * Turns compression aliases into the service's names; real names pass through, so converting twice
 * gives the same result.
 */
#include "ControlProtocol.h"

namespace corvanti { namespace protocol {

std::string ConvertCompressAliasToReal(const std::string& alias)
{
    namespace value = control_protocol::value;
    if (alias == value::compress_bestsize)
        return value::compress_zlib;
    if (alias == value::compress_bestspeed)
        return value::compress_lz4;
    return alias;
}

} }
