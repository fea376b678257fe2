/*
 * Builds the concrete connection behind the Connection interface, with default limits when none
 * are given. It is made through make_shared because ConnectionImpl calls shared_from_this for its
 * reads, sends and timers.
 */
#include "JSON/Connection.h"

#include "JSON/ConnectionImpl.h"

namespace corvanti { namespace JSON {

std::shared_ptr<Connection> Connection::Create(std::shared_ptr<IO::Transport> transport, const std::string& name,
                                               const std::string& tagPrefix)
{
    return Create(std::move(transport), name, tagPrefix, ConnectionLimits());
}

std::shared_ptr<Connection> Connection::Create(std::shared_ptr<IO::Transport> transport, const std::string& name,
                                               const std::string& tagPrefix, const ConnectionLimits& limits)
{
    return std::make_shared<ConnectionImpl>(std::move(transport), name, tagPrefix, limits);
}

} }
