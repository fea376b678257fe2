/*
 * Hands out a transport only once both its threads run; a null socket gives an empty pointer
 * instead.
 */
#include "IO/Transport.h"

#include "IO/TransportImpl.h"

namespace corvanti { namespace IO {

Transport::~Transport() = default;

Transport::Ptr Transport::Create(const std::shared_ptr<Socket>& socket)
{
    if (!socket)
        return Ptr();
    std::shared_ptr<TransportImpl> transport = std::make_shared<TransportImpl>(socket);
    transport->Launch();
    return transport;
}

} }
