/*
 * Pins protocol constants to the exact text they must have on the wire. Two tables pair each
 * listed constant with a string written out by hand, and one template walks either table and
 * compares the characters. The remaining tests cover what a table cannot express: keys that must
 * agree with each other, letter case, an integer status code and the default compression. The
 * tables are read-only, so the tests can run in any order. A constant newly added to the protocol
 * headers is not checked until it gets a row here.
 */
#include "IO/Protocol.h"
#include "Protocol/ProtocolV3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

namespace d = corvanti::protocolv3::daemon;
namespace n = corvanti::protocolv3::node;
namespace w = corvanti::IO::Protocol;

// One expectation. The row holds plain pointers and copies nothing, so whatever it points to has
// to live as long as the table; string literals do.
struct Row
{
    // Used only in failure messages, to tell which constant is wrong when several share one text,
    // as the "st" keys do.
    const char* name;
    // The value the program really uses. Its type allows a null pointer, so the walk tests for
    // that before it compares.
    const char* constant;
    // Written by hand and not derived from the constant, or the check would compare a value with
    // itself. It need not resemble the identifier: d::param::node_id is "nid" on the wire and
    // d::cmd::chat_status_gui is "chat_status".
    const char* wire;
};

// #c turns the argument into text as it is written, so ROW(n::meta::tag, "tag") gets the name
// "n::meta::tag". The same argument is also used as an expression, so a constant that is renamed
// or removed stops the build and does not silently drop its check.
#define ROW(c, text) Row{#c, c, text}

// The wire strings as the peers speak them; a typo in a table would break a peer silently.
const Row kLocalService[] = {
    ROW(n::meta::command, "cmd"), ROW(n::meta::tag, "tag"), ROW(n::meta::error, "err"),
    ROW(n::error::ok, "OK"), ROW(n::error::ack, "ACK"), ROW(n::param::symmetric_key, "symmetric_key"),
    ROW(d::meta::command, "cmd"), ROW(d::meta::tag, "tag"), ROW(d::meta::error, "err"), ROW(d::error::ok, "OK"),

    ROW(d::cmd::connect_remote_dev, "connect_remote_dev"), ROW(d::cmd::disconnect_remote_dev, "disconnect_remote_dev"),
    ROW(d::cmd::notify_list_devs, "notify_list_devs"), ROW(d::cmd::banner, "banner"),
    ROW(d::cmd::node_set_name, "node_set_name"), ROW(d::cmd::node_logout, "node_logout"),
    ROW(d::cmd::invite_add, "invite_add"), ROW(d::cmd::invite_del, "invite_del"),
    ROW(d::cmd::invite_accept, "invite_accept"), ROW(d::cmd::request_login, "request_login"),
    ROW(d::cmd::required_software_upgrade, "required_software_upgrade"), ROW(d::cmd::set_dev_name, "set_dev_name"),
    ROW(d::cmd::set_certificate, "set_certificate"), ROW(d::cmd::set_access_device, "set_access_device"),
    ROW(d::cmd::get_local_list_dev, "get_local_list_dev"), ROW(d::cmd::node_info, "node_info"),
    ROW(d::cmd::service_status, "service_status"), ROW(d::cmd::connection_status, "connection_status"),
    ROW(d::cmd::set_comport_name, "set_comport_name"), ROW(d::cmd::set_proxy_settings, "set_proxy_settings"),
    ROW(d::cmd::get_proxy_settings, "get_proxy_settings"),
    ROW(d::cmd::change_connection_parameters, "change_connection_parameters"),
    ROW(d::cmd::forget_connection, "forget_connection"), ROW(d::cmd::chat_msg, "chat_msg"),
    ROW(d::cmd::chat_status_gui, "chat_status"),

    ROW(d::param::email, "email"), ROW(d::param::hid, "hid"), ROW(d::param::node_id, "nid"),
    ROW(d::param::dev_id, "devid"), ROW(d::param::server, "server"), ROW(d::param::x_banners, "x_banners"),
    ROW(d::param::name, "name"), ROW(d::param::csr, "csr"), ROW(d::param::certificate, "certificate"),
    ROW(d::param::invite3, "invite3"), ROW(d::param::server_error, "server_error"), ROW(d::param::nodes, "nodes"),
    ROW(d::param::invite_id, "invid"),

    ROW(d::obj::node::devices, "devs"),
    ROW(d::obj::node_info::status, "st"), ROW(d::obj::node_info::eip, "eip"),
    ROW(d::obj::device::status, "st"), ROW(d::obj::device::dev_info, "info"), ROW(d::obj::device::conn_info, "conn"),
    ROW(d::obj::device::invites, "invites"),
    ROW(d::obj::dev_info::name, "name"), ROW(d::obj::dev_info::nick, "nick"), ROW(d::obj::dev_info::kind, "kind"),
    ROW(d::obj::dev_info::usb_info, "usb"), ROW(d::obj::dev_info::com_info, "com"),
    ROW(d::obj::usb_info::port, "loc"), ROW(d::obj::usb_info::cls, "cls"), ROW(d::obj::usb_info::vid, "vid"),
    ROW(d::obj::usb_info::pid, "pid"), ROW(d::obj::usb_info::rev, "rev"),
    ROW(d::obj::com_info::original_name, "original_name"),
    ROW(d::obj::conn_info::conn_id, "cid"), ROW(d::obj::conn_info::node_id_server, "nid_server"),
    ROW(d::obj::conn_info::node_id_client, "nid_client"), ROW(d::obj::conn_info::email_client, "email_client"),
    ROW(d::obj::conn_info::link, "link"), ROW(d::obj::conn_info::compression, "zip"),
    ROW(d::obj::conn_info::restore, "restore"), ROW(d::obj::conn_info::status, "st"),
    ROW(d::obj::invite::node_id, "nid"), ROW(d::obj::invite::dev_id, "devid"), ROW(d::obj::invite::to_user, "to"),
    ROW(d::obj::invite::status, "st"),
    ROW(d::obj::proxy::settings, "settings"), ROW(d::obj::proxy::auth, "auth"),
    ROW(d::obj::settings::host, "host"), ROW(d::obj::settings::port, "port"), ROW(d::obj::settings::type, "type"),
    ROW(d::obj::settings::dns, "dns"), ROW(d::obj::settings::enabled, "enabled"),
    ROW(d::obj::auth::user, "user"), ROW(d::obj::auth::passwd, "passwd"), ROW(d::obj::auth::enabled, "enabled"),
    ROW(d::obj::service::status, "status"),
    ROW(d::obj::status::ssl, "ssl"), ROW(d::obj::status::server, "server"), ROW(d::obj::status::usb, "usb"),
    ROW(d::obj::ssl::crt_exists, "crt_exists"), ROW(d::obj::ssl::crt_valid, "crt_valid"),
    ROW(d::obj::server::connected, "connected"), ROW(d::obj::server::logged, "logged"),
    ROW(d::obj::usb::driver_usb_ok, "driver_usb_ok"), ROW(d::obj::usb::driver_serial_ok, "driver_serial_ok"),
    ROW(d::obj::connection_status::id_comp, "id_comp"), ROW(d::obj::connection_status::id_device, "id_device"),
    ROW(d::obj::connection_status::id_connection, "id_connection"),
    ROW(d::obj::connection_status::status, "status"), ROW(d::obj::connection_status::auto_connect, "auto_connect"),
    ROW(d::obj::connection_status::stats, "stats"),
    ROW(d::obj::stats::kbytes_in, "kbytes_in"), ROW(d::obj::stats::kbytes_out, "kbytes_out"),

    ROW(d::value::node_info::status::online, "onl"), ROW(d::value::node_info::status::offline, "off"),
    ROW(d::value::node_info::status::deleted, "del"),
    ROW(d::value::device::status::online, "onl"), ROW(d::value::device::status::offline, "off"),
    ROW(d::value::device::status::deleted, "del"), ROW(d::value::device::status::locked, "lok"),
    ROW(d::value::dev_info::kind::usbdevice, "usb"), ROW(d::value::dev_info::kind::comport, "ser"),
    ROW(d::value::conn_info::link::udp, "udp"), ROW(d::value::conn_info::link::redirector, "redirector"),
    ROW(d::value::conn_info::compression::no, "no"), ROW(d::value::conn_info::compression::lz4, "lz4"),
    ROW(d::value::conn_info::compression::zlib, "zlib"),
    ROW(d::value::conn_info::status::shared, "shared"),
    ROW(d::value::invite::status::created, "created"), ROW(d::value::invite::status::accepted, "accepted"),
    ROW(d::value::connection_status::status::connecting, "connecting"),
    ROW(d::value::connection_status::status::sharing, "sharing"),
    ROW(d::value::connection_status::status::shared, "shared"),
    ROW(d::value::connection_status::status::disconnecting, "disconnecting"),
    ROW(d::value::connection_status::status::deleted, "deleted"),
    ROW(d::value::proxy::settings::type::socks4, "socks4"), ROW(d::value::proxy::settings::type::socks5, "socks5"),
    ROW(d::value::proxy::settings::type::http, "http"), ROW(d::value::proxy::settings::type::none, "none"),
};

// These words are a separate vocabulary, although many look alike. The command key is "command"
// here and "cmd" in the table above, and the error key is "error" here and "err" there, so a
// constant from one side cannot stand in for the other. HTTPS::version is the text "1", not a
// number, which is why it fits in a row.
const Row kWebService[] = {
    ROW(w::HTTPS::url::add_node, "/nodes/add"), ROW(w::HTTPS::url::delete_node, "/nodes/delete"),
    ROW(w::HTTPS::url::delete_all_nodes, "/nodes/deleteall"),
    ROW(w::HTTPS::param::ver, "ver"), ROW(w::HTTPS::version, "1"), ROW(w::HTTPS::param::email, "email"),
    ROW(w::HTTPS::param::password, "password"), ROW(w::HTTPS::param::platform, "platform"),
    ROW(w::HTTPS::param::name, "name"), ROW(w::HTTPS::param::hid, "hid"), ROW(w::HTTPS::param::csr, "csr"),
    ROW(w::HTTPS::param::timestamp, "timestamp"), ROW(w::HTTPS::param::token, "token"),
    ROW(w::HTTPS::json::status, "status"), ROW(w::HTTPS::json::certificate, "certificate"),
    ROW(w::HTTPS::json::timestamp, "timestamp"), ROW(w::HTTPS::json::user_email, "user_email"),
    ROW(w::HTTPS::astatus::OK, "OK"), ROW(w::HTTPS::astatus::NODE_EXISTS, "NODE_EXISTS"),
    ROW(w::JSON::field::command, "command"), ROW(w::JSON::field::tag, "tag"), ROW(w::JSON::field::error, "error"),
    ROW(w::JSON::field::http_status_code, "http_status_code"), ROW(w::JSON::field::http_response, "http_response"),
    ROW(w::JSON::field::http_error, "http_error"),
    ROW(w::JSON::error::ok, "OK"), ROW(w::JSON::error::error, "ERROR"),
    ROW(w::JSON::error::bad_certificate, "bad_certificate"),
    ROW(w::JSON::error::http_status_error, "http_status_error"),
    ROW(w::JSON::error::http_nojson_response, "http_nojson_response"),
    ROW(w::JSON::error::http_connection_error, "http_connection_error"),
    ROW(w::JSON::error::internal_error, "internal_error"), ROW(w::JSON::error::wrong_local_time, "wrong_local_time"),
    ROW(w::JSON::error::pipe_error, "pipe_error"),
};

#undef ROW

// Taking the array by reference lets the compiler deduce N from the table. A new row is therefore
// checked without a count to keep up to date, and a bare pointer, which has lost its length, does
// not compile.
template <size_t N>
void ExpectWireStrings(const Row (&rows)[N])
{
    for (const Row& row : rows) {
        // ASSERT_NE returns from this function on failure, so a null constant ends the walk and
        // the rows after it are not compared. The string comparison below only records its
        // failure, so one run can report several wrong rows.
        ASSERT_NE(row.constant, nullptr) << row.name;
        // EXPECT_STREQ compares characters. EXPECT_EQ on two const char pointers would compare
        // addresses, which may differ for equal text.
        EXPECT_STREQ(row.constant, row.wire) << row.name;
    }
}

TEST(Vocabulary, LocalServiceWireStrings)
{
    ExpectWireStrings(kLocalService);
}

TEST(Vocabulary, WebServiceStrings)
{
    // A fatal failure inside the helper returns only from the helper, so the status code below is
    // still checked.
    ExpectWireStrings(kWebService);
    // An integer, so it cannot be a Row and is compared here by value.
    EXPECT_EQ(w::HTTPS::http_status_code::OK, 200);
}

// The tables would still pass if someone changed one constant together with its row. These checks
// then fail, because the partner kept the old text. The left side is made a std::string so that
// contents are compared and not the addresses of two literals.
TEST(Vocabulary, SharedKeysAreOneWireString)
{
    // Which object a shared key belongs to follows only from where it stands.
    EXPECT_EQ(std::string(d::obj::node_info::status), d::obj::device::status);
    EXPECT_EQ(std::string(d::obj::conn_info::status), d::obj::invite::status);
    // Both are "nid": a node is named by the same key as a parameter and inside an invite.
    EXPECT_EQ(std::string(d::param::node_id), d::obj::invite::node_id);
    EXPECT_EQ(std::string(d::param::dev_id), d::obj::invite::dev_id);
    EXPECT_EQ(std::string(d::param::name), d::obj::dev_info::name);
    EXPECT_EQ(std::string(d::obj::settings::enabled), d::obj::auth::enabled);
    // This pair uses the long key "status", unlike the "st" of nodes, devices, connections and
    // invites compared above.
    EXPECT_EQ(std::string(d::obj::service::status), d::obj::connection_status::status);
    // "server" is a parameter and also a key inside the status object.
    EXPECT_EQ(std::string(d::param::server), d::obj::status::server);
    // A value and not a key: a connection's "shared" reads the same in both places where it is
    // reported.
    EXPECT_EQ(std::string(d::value::conn_info::status::shared), d::value::connection_status::status::shared);
    // Only "onl" is compared here. The tables give "off" and "del" for both kinds as well, while
    // "lok" is listed for devices alone.
    EXPECT_EQ(std::string(d::value::node_info::status::online), d::value::device::status::online);
}

// strcmp returns zero only for identical bytes, and 'o' and 'O' are different bytes. Code that
// compares a reply with these constants through strcmp therefore treats "ok" as something other
// than "OK".
TEST(Vocabulary, ComparisonsAreCaseSensitive)
{
    EXPECT_NE(std::strcmp("ok", w::HTTPS::astatus::OK), 0);
    EXPECT_NE(std::strcmp("node_exists", w::HTTPS::astatus::NODE_EXISTS), 0);
    // The local service has its own constant for success, so it is checked apart from the web
    // service's, although both read "OK".
    EXPECT_NE(std::strcmp("ok", n::error::ok), 0);
}

TEST(Vocabulary, DefaultCompressionIsLz4)
{
    // The literal fixes what the default is.
    EXPECT_EQ(d::GetDefaultCompressionAsStr(), "lz4");
    // The named constant ties the default to a value the protocol lists, so changing only one of
    // them is noticed.
    EXPECT_EQ(d::GetDefaultCompressionAsStr(), d::value::conn_info::compression::lz4);
}

} // namespace
