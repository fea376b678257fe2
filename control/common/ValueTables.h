#pragma once

#include "Mapper.h"

// Fixed value tables between the local service's values and the application's. A value that
// a table does not hold is not converted: the destination member is left out. The tables that
// map every entry to itself are filters of the values they admit.
namespace corvanti { namespace control {

extern const ValueTable map_new_node_status;
extern const ValueTable map_new_device_status;
extern const ValueTable map_new_connection_status;
extern const ValueTable map_new_invite_status;
extern const ValueTable map_new_device_kind;
extern const ValueTable map_new_compression;
extern const ValueTable map_new_proxy_type;
// The application's proxy type towards the local service.
extern const ValueTable map_old_proxy_type;

} }
