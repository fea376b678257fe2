/*
 * Supplies the default compression text, "lz4", as a std::string.
 */
#include "Protocol/Daemon.h"

namespace corvanti { namespace protocolv3 { namespace daemon {

std::string GetDefaultCompressionAsStr()
{
    return value::conn_info::compression::lz4;
}

} } }
