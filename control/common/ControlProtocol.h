#pragma once

#include <string>

// The application-facing vocabulary: every key and fixed value of the objects that cross the
// C interface (events, command results, computer trees, statuses, parameters, proxy settings).
// The application spells the same strings; compare contents, never pointers, as several
// constants share one string.
namespace corvanti { namespace control_protocol {

namespace param {
// Keys whose string differs from the constant's name.
inline constexpr const char* cmd_parameters = "parameters";
inline constexpr const char* cmd_result = "result";
inline constexpr const char* auto_connect = "service_auto_connect";
inline constexpr const char* local_ = "local";
inline constexpr const char* usbclass = "class";
inline constexpr const char* valid_ = "valid";

inline constexpr const char* event = "event";
inline constexpr const char* status = "status";
inline constexpr const char* id_comp = "id_comp";
inline constexpr const char* comp_info = "comp_info";
inline constexpr const char* id_cmd = "id_cmd";
inline constexpr const char* id_connection = "id_connection";
inline constexpr const char* id_device = "id_device";
inline constexpr const char* email = "email";
inline constexpr const char* server_version = "server_version";
inline constexpr const char* stats = "stats";
inline constexpr const char* reconnect = "reconnect";
inline constexpr const char* server_error = "server_error";
inline constexpr const char* x_banners = "x_banners";
inline constexpr const char* pipe = "pipe";
inline constexpr const char* server = "server";
inline constexpr const char* usb_driver = "usb_driver";
inline constexpr const char* serial_driver = "serial_driver";
inline constexpr const char* comp_name = "comp_name";
inline constexpr const char* devices = "devices";
inline constexpr const char* external_ip = "external_ip";
inline constexpr const char* kind = "kind";
inline constexpr const char* name = "name";
inline constexpr const char* description = "description";
inline constexpr const char* usb_info = "usb_info";
inline constexpr const char* com_info = "com_info";
inline constexpr const char* connect_info = "connect_info";
inline constexpr const char* locked = "locked";
inline constexpr const char* access = "access";
inline constexpr const char* invites = "invites";
inline constexpr const char* id_invite = "id_invite";
inline constexpr const char* original_name = "original_name";
inline constexpr const char* sub_class = "sub_class";
inline constexpr const char* protocol = "protocol";
inline constexpr const char* id_vendor = "id_vendor";
inline constexpr const char* id_product = "id_product";
inline constexpr const char* id_revision = "id_revision";
inline constexpr const char* usb_port = "usb_port";
inline constexpr const char* id_comp_server = "id_comp_server";
inline constexpr const char* id_comp_client = "id_comp_client";
inline constexpr const char* email_client = "email_client";
inline constexpr const char* id_redirector = "id_redirector";
inline constexpr const char* is_udp = "is_udp";
inline constexpr const char* compress = "compress";
inline constexpr const char* kbytes_in = "kbytes_in";
inline constexpr const char* kbytes_out = "kbytes_out";
inline constexpr const char* partial = "partial";
inline constexpr const char* banners = "banners";
inline constexpr const char* proxy_settings = "proxy_settings";
inline constexpr const char* proxy_auth = "proxy_auth";
inline constexpr const char* enabled = "enabled";
inline constexpr const char* proxy_host = "proxy_host";
inline constexpr const char* proxy_port = "proxy_port";
inline constexpr const char* proxy_type = "proxy_type";
inline constexpr const char* proxy_dns = "proxy_dns";
inline constexpr const char* proxy_user = "proxy_user";
inline constexpr const char* proxy_passwd = "proxy_passwd";
inline constexpr const char* timeout = "timeout";
inline constexpr const char* params = "params";
// Members of a command record's parameters and of a command's result.
inline constexpr const char* command = "command";
inline constexpr const char* tag = "tag";
inline constexpr const char* error = "error";
}

namespace value {
// The link to the local service.
inline constexpr const char* pipe_connected = "connected";
inline constexpr const char* pipe_disconnected = "disconnected";
inline constexpr const char* pipe_busy = "busy";
inline constexpr const char* pipe_broken = "broken";
// This computer towards the service's servers.
inline constexpr const char* server_connected = "connected";
inline constexpr const char* server_disconnected = "disconnected";
inline constexpr const char* server_login = "login_required";
inline constexpr const char* server_upgrade_required = "server_upgrade_required";
// Computers and devices.
inline constexpr const char* status_online = "online";
inline constexpr const char* status_offline = "offline";
inline constexpr const char* status_deleted = "deleted";
inline constexpr const char* status_shared = "shared";
// This computer's external address.
inline constexpr const char* none = "none";
inline constexpr const char* confirmed = "confirmed";
// Device kinds.
inline constexpr const char* kind_usbdevice = "usbdevice";
inline constexpr const char* kind_comport = "comport";
// Invites.
inline constexpr const char* status_created = "created";
inline constexpr const char* status_accepted = "accepted";
// Connections.
inline constexpr const char* status_connecting = "connecting";
inline constexpr const char* status_sharing = "sharing";
inline constexpr const char* status_done = "done";
inline constexpr const char* status_disconnecting = "disconnecting";
inline constexpr const char* status_aborted = "aborted";
// Proxy types.
inline constexpr const char* proxy_type_none = "none";
inline constexpr const char* proxy_type_socks4 = "socks4";
inline constexpr const char* proxy_type_socks5 = "socks5";
inline constexpr const char* proxy_type_http = "http";
// Encryption of a connection.
inline constexpr const char* crypt_ssl = "crypt_ssl";
// Booleans written as text.
inline constexpr const char* value_false = "false";
inline constexpr const char* value_true = "true";
// Access to an own device.
inline constexpr const char* allow = "allow";
inline constexpr const char* deny = "deny";
// Compression: the application's aliases and the local service's names.
inline constexpr const char* compress_none = "no";
inline constexpr const char* compress_lz4 = "lz4";
inline constexpr const char* compress_zlib = "zlib";
inline constexpr const char* compress_bestsize = "bestsize";
inline constexpr const char* compress_bestspeed = "bestspeed";
// Command status.
inline constexpr const char* cmd_finished = "finished";
inline constexpr const char* cmd_timeout = "timeout";
// Driver state.
inline constexpr const char* driver_ok = "OK";
inline constexpr const char* driver_error = "error";
}

} }

namespace corvanti { namespace protocol {

// The application's compression alias in the local service's name: "bestsize" is "zlib",
// "bestspeed" is "lz4"; anything else (exact letter case only) comes back unchanged.
std::string ConvertCompressAliasToReal(const std::string& alias);

} }
