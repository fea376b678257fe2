/*
 * Defines the tables that Mapper::copy uses to translate status, kind, compression and proxy
 * values. Most translate from the local service to the application, and map_old_proxy_type goes
 * the other way. Adding an entry is what admits a new value; until then a member with that value
 * is left out of the result.
 */
#include "ValueTables.h"

#include "ControlProtocol.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace app = control_protocol::value;
namespace wire = protocolv3::daemon::value;

// A const object at namespace level is local to its file by default; the extern declarations in
// ValueTables.h, included above, are what make these tables visible to other files.
const ValueTable map_new_node_status = {
    {wire::node_info::status::online, app::status_online},
    {wire::node_info::status::offline, app::status_offline},
    {wire::node_info::status::deleted, app::status_deleted},
};

// A locked device is still online; a deleted one is gone from the application's view.
const ValueTable map_new_device_status = {
    {wire::device::status::online, app::status_online},
    {wire::device::status::locked, app::status_online},
    {wire::device::status::offline, app::status_offline},
    {wire::device::status::deleted, app::status_offline},
};

// Two entries change the meaning and not just the spelling: an established connection (shared) is
// reported as done, and a deleted one as aborted.
const ValueTable map_new_connection_status = {
    {wire::connection_status::status::connecting, app::status_connecting},
    {wire::connection_status::status::sharing, app::status_sharing},
    {wire::connection_status::status::shared, app::status_done},
    {wire::connection_status::status::disconnecting, app::status_disconnecting},
    {wire::connection_status::status::deleted, app::status_aborted},
};

const ValueTable map_new_invite_status = {
    {wire::invite::status::created, app::status_created},
    {wire::invite::status::accepted, app::status_accepted},
};

const ValueTable map_new_device_kind = {
    {wire::dev_info::kind::usbdevice, app::kind_usbdevice},
    {wire::dev_info::kind::comport, app::kind_comport},
};

const ValueTable map_new_compression = {
    {wire::conn_info::compression::no, app::compress_none},
    {wire::conn_info::compression::lz4, app::compress_lz4},
    {wire::conn_info::compression::zlib, app::compress_zlib},
};

const ValueTable map_new_proxy_type = {
    {wire::proxy::settings::type::none, app::proxy_type_none},
    {wire::proxy::settings::type::http, app::proxy_type_http},
    {wire::proxy::settings::type::socks4, app::proxy_type_socks4},
    {wire::proxy::settings::type::socks5, app::proxy_type_socks5},
};

// The inverse of map_new_proxy_type. Keep the two in step: a type added to one only would be
// converted in one direction and dropped in the other.
const ValueTable map_old_proxy_type = {
    {app::proxy_type_none, wire::proxy::settings::type::none},
    {app::proxy_type_http, wire::proxy::settings::type::http},
    {app::proxy_type_socks4, wire::proxy::settings::type::socks4},
    {app::proxy_type_socks5, wire::proxy::settings::type::socks5},
};

} }
