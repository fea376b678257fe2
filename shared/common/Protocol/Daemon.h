/*
 * Gives the protocol's wire texts C++ names, so that messages can be built and read without
 * literals. The names are sorted by where a text stands: meta and cmd for the command itself,
 * param for top-level members, obj for keys inside nested objects and value for fixed contents. A
 * value path largely repeats the path of its key: obj::conn_info::compression is the key "zip",
 * and value::conn_info::compression holds "no", "lz4" and "zlib". The constants are inline, so all
 * translation units that include them share one variable for each.
 */
#pragma once

#include <string>

// Commands, keys and fixed values of the local service's protocol (version 3). Every wire
// string is written here once; the rest of the code refers to these names. The same text
// stands under several names ("st", "nid", ...): compare contents, never pointers.

namespace corvanti { namespace protocolv3 { namespace daemon {

namespace meta {
// These three texts also stand in the meta table of Protocol/Node.h; a change here has to be made
// there too, or the two tables disagree.
inline constexpr const char* command = "cmd";
inline constexpr const char* tag = "tag";
inline constexpr const char* error = "err";
}

namespace error {
// Protocol/Node.h has this word as well, and "ACK" beside it.
inline constexpr const char* ok = "OK";
}

// Command names: sent by us, or received from the local service.
namespace cmd {
// In this table the C++ name equals the wire text, apart from chat_status_gui at its end.
// Elsewhere the two often differ, so look up the text instead of deriving it from the name.
inline constexpr const char* connect_remote_dev = "connect_remote_dev";
inline constexpr const char* disconnect_remote_dev = "disconnect_remote_dev";
inline constexpr const char* notify_list_devs = "notify_list_devs";
inline constexpr const char* banner = "banner";
inline constexpr const char* node_set_name = "node_set_name";
inline constexpr const char* node_logout = "node_logout";
inline constexpr const char* invite_add = "invite_add";
inline constexpr const char* invite_del = "invite_del";
inline constexpr const char* invite_accept = "invite_accept";
inline constexpr const char* request_login = "request_login";
inline constexpr const char* required_software_upgrade = "required_software_upgrade";
inline constexpr const char* set_dev_name = "set_dev_name";
inline constexpr const char* set_certificate = "set_certificate";
inline constexpr const char* set_access_device = "set_access_device";
inline constexpr const char* get_local_list_dev = "get_local_list_dev";
inline constexpr const char* node_info = "node_info";
inline constexpr const char* service_status = "service_status";
inline constexpr const char* connection_status = "connection_status";
inline constexpr const char* set_comport_name = "set_comport_name";
inline constexpr const char* set_proxy_settings = "set_proxy_settings";
inline constexpr const char* get_proxy_settings = "get_proxy_settings";
inline constexpr const char* change_connection_parameters = "change_connection_parameters";
inline constexpr const char* forget_connection = "forget_connection";
inline constexpr const char* chat_msg = "chat_msg";
// The wire name carries no suffix.
inline constexpr const char* chat_status_gui = "chat_status";
}

// Top-level members of commands and answers.
namespace param {
inline constexpr const char* email = "email";
inline constexpr const char* hid = "hid";
// Shortened on the wire to "nid"; obj::invite::node_id has the same text for the key inside an
// invite.
inline constexpr const char* node_id = "nid";
inline constexpr const char* dev_id = "devid";
inline constexpr const char* server = "server";
inline constexpr const char* x_banners = "x_banners";
inline constexpr const char* name = "name";
inline constexpr const char* csr = "csr";
inline constexpr const char* certificate = "certificate";
inline constexpr const char* invite3 = "invite3";
inline constexpr const char* server_error = "server_error";
inline constexpr const char* nodes = "nodes";
// The wire text is "invid", close to "devid" above and easily confused with it when reading a log.
inline constexpr const char* invite_id = "invid";
}

// Members of nested objects; the namespace below obj names the object.
namespace obj {

namespace node {
inline constexpr const char* devices = "devs";
}

namespace node_info {
// The short "st" is the status key here and in device, conn_info and invite, while service and
// connection_status spell out "status". Using the wrong one looks up a member that is not there.
inline constexpr const char* status = "st";
inline constexpr const char* eip = "eip";
}

namespace device {
inline constexpr const char* status = "st";
// "info" and "conn" are the keys under which the nested objects sit; their own members are in the
// namespaces dev_info and conn_info.
inline constexpr const char* dev_info = "info";
inline constexpr const char* conn_info = "conn";
inline constexpr const char* invites = "invites";
}

namespace dev_info {
inline constexpr const char* name = "name";
inline constexpr const char* nick = "nick";
inline constexpr const char* kind = "kind";
// The keys of two nested objects, whose members are listed in usb_info and com_info below.
inline constexpr const char* usb_info = "usb";
inline constexpr const char* com_info = "com";
}

namespace usb_info {
// The key is "loc", unlike settings::port, which really is "port".
inline constexpr const char* port = "loc";
inline constexpr const char* cls = "cls";
inline constexpr const char* vid = "vid";
inline constexpr const char* pid = "pid";
inline constexpr const char* rev = "rev";
}

namespace com_info {
inline constexpr const char* original_name = "original_name";
}

namespace conn_info {
// The connection's id is "cid" in this object but "id_connection" in connection_status.
inline constexpr const char* conn_id = "cid";
// There are separate node ids for the server and the client side, so a lookup of plain "nid" does
// not find either of them.
inline constexpr const char* node_id_server = "nid_server";
inline constexpr const char* node_id_client = "nid_client";
inline constexpr const char* email_client = "email_client";
inline constexpr const char* link = "link";
// The key is "zip" whichever method is chosen; for example "zip" with the value "lz4".
inline constexpr const char* compression = "zip";
inline constexpr const char* restore = "restore";
inline constexpr const char* status = "st";
}

namespace invite {
inline constexpr const char* node_id = "nid";
inline constexpr const char* dev_id = "devid";
inline constexpr const char* to_user = "to";
inline constexpr const char* status = "st";
}

namespace proxy {
// Both name nested objects, with their members in the namespaces settings and auth. Each of the
// two has its own "enabled", so one can be on while the other is off.
inline constexpr const char* settings = "settings";
inline constexpr const char* auth = "auth";
}

namespace settings {
inline constexpr const char* host = "host";
inline constexpr const char* port = "port";
inline constexpr const char* type = "type";
inline constexpr const char* dns = "dns";
inline constexpr const char* enabled = "enabled";
}

namespace auth {
inline constexpr const char* user = "user";
inline constexpr const char* passwd = "passwd";
inline constexpr const char* enabled = "enabled";
}

namespace service {
// Start of a chain of nested objects: "status" holds "ssl", "server" and "usb", and each of these
// holds the flags of the namespace with its name, as in status, ssl, crt_valid.
inline constexpr const char* status = "status";
}

namespace status {
inline constexpr const char* ssl = "ssl";
inline constexpr const char* server = "server";
inline constexpr const char* usb = "usb";
}

namespace ssl {
inline constexpr const char* crt_exists = "crt_exists";
inline constexpr const char* crt_valid = "crt_valid";
}

namespace server {
inline constexpr const char* connected = "connected";
inline constexpr const char* logged = "logged";
}

namespace usb {
inline constexpr const char* driver_usb_ok = "driver_usb_ok";
inline constexpr const char* driver_serial_ok = "driver_serial_ok";
}

namespace connection_status {
inline constexpr const char* id_comp = "id_comp";
inline constexpr const char* id_device = "id_device";
inline constexpr const char* id_connection = "id_connection";
inline constexpr const char* status = "status";
inline constexpr const char* auto_connect = "auto_connect";
// Names the nested object that holds the two counters of the namespace stats.
inline constexpr const char* stats = "stats";
}

namespace stats {
inline constexpr const char* kbytes_in = "kbytes_in";
inline constexpr const char* kbytes_out = "kbytes_out";
}

} // namespace obj

// Fixed values; the namespaces below value name the object and the key that carries them.
namespace value {

namespace node_info { namespace status {
// Three-letter forms. The device table below repeats these texts and adds "lok", which a node's
// status does not have.
inline constexpr const char* online = "onl";
inline constexpr const char* offline = "off";
inline constexpr const char* deleted = "del";
} }

namespace device { namespace status {
inline constexpr const char* online = "onl";
inline constexpr const char* offline = "off";
inline constexpr const char* deleted = "del";
inline constexpr const char* locked = "lok";
} }

namespace dev_info { namespace kind {
// A kind is not the key of the matching details: "usb" happens to equal dev_info's key "usb", but
// the serial kind is "ser" while the key is "com".
inline constexpr const char* usbdevice = "usb";
inline constexpr const char* comport = "ser";
} }

namespace conn_info {
namespace link {
inline constexpr const char* udp = "udp";
inline constexpr const char* redirector = "redirector";
}
namespace compression {
inline constexpr const char* no = "no";
// GetDefaultCompressionAsStr returns this one, so changing the text also changes the default.
inline constexpr const char* lz4 = "lz4";
inline constexpr const char* zlib = "zlib";
}
namespace status {
// The same text as connection_status::status::shared, but carried by the key "st" instead of
// "status".
inline constexpr const char* shared = "shared";
}
}

namespace invite { namespace status {
inline constexpr const char* created = "created";
inline constexpr const char* accepted = "accepted";
} }

namespace connection_status { namespace status {
inline constexpr const char* connecting = "connecting";
inline constexpr const char* sharing = "sharing";
inline constexpr const char* shared = "shared";
inline constexpr const char* disconnecting = "disconnecting";
// Written out in full here, whereas nodes and devices use "del"; the two are not interchangeable
// in a comparison.
inline constexpr const char* deleted = "deleted";
} }

namespace proxy { namespace settings { namespace type {
// These belong to the key obj::settings::type; the path has an extra proxy level that the key's
// path lacks.
inline constexpr const char* socks4 = "socks4";
inline constexpr const char* socks5 = "socks5";
inline constexpr const char* http = "http";
// A text of its own, not an absent member, and different from the "no" that stands for no
// compression.
inline constexpr const char* none = "none";
} } }

} // namespace value

// The compression that a "connect_remote_dev" carries when its request names none.
std::string GetDefaultCompressionAsStr();

} } }
