/*
 * Pins the exact text of the protocol's keys and values, and the mapping of compression aliases to
 * real methods. The tables pair a constant or an input with the text expected for it, and a loop
 * compares the two, so a changed constant fails here even when all code that uses it still
 * compiles. Keys are split over two tests: those spelled like their identifier are generated by a
 * macro, the others are written out by hand.
 */
#include "ControlProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace param = corvanti::control_protocol::param;
namespace value = corvanti::control_protocol::value;
using corvanti::protocol::ConvertCompressAliasToReal;

TEST(ControlProtocol, KeysWhoseTextDiffersFromTheirName)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {param::cmd_parameters, "parameters"}, {param::cmd_result, "result"},
        {param::auto_connect, "service_auto_connect"}, {param::local_, "local"},
        {param::usbclass, "class"}, {param::valid_, "valid"},
    };
    // Compares characters; comparing the const char* members directly would compare addresses.
    for (const auto& c : cases)
        EXPECT_STREQ(c.first, c.second);
}

TEST(ControlProtocol, KeysSpelledAsTheirName)
{
// Builds both halves of a row from one word: KEY(email) becomes {param::email, "email"}. It
// therefore fits only keys whose text equals their identifier; one like usbclass, with the text
// "class", belongs in the test above.
#define KEY(name) {param::name, #name}
    const std::vector<std::pair<const char*, const char*>> cases = {
        KEY(event), KEY(status), KEY(id_comp), KEY(comp_info), KEY(id_cmd), KEY(id_connection),
        KEY(id_device), KEY(email), KEY(server_version), KEY(stats), KEY(reconnect), KEY(server_error),
        KEY(x_banners), KEY(pipe), KEY(server), KEY(usb_driver), KEY(serial_driver), KEY(comp_name),
        KEY(devices), KEY(external_ip), KEY(kind), KEY(name), KEY(description), KEY(usb_info),
        KEY(com_info), KEY(connect_info), KEY(locked), KEY(access), KEY(invites), KEY(id_invite),
        KEY(original_name), KEY(sub_class), KEY(protocol), KEY(id_vendor), KEY(id_product),
        KEY(id_revision), KEY(usb_port), KEY(id_comp_server), KEY(id_comp_client), KEY(email_client),
        KEY(id_redirector), KEY(is_udp), KEY(compress), KEY(kbytes_in), KEY(kbytes_out), KEY(partial),
        KEY(banners), KEY(proxy_settings), KEY(proxy_auth), KEY(enabled), KEY(proxy_host),
        KEY(proxy_port), KEY(proxy_type), KEY(proxy_dns), KEY(proxy_user), KEY(proxy_passwd),
        KEY(timeout), KEY(params), KEY(command), KEY(tag), KEY(error),
    };
#undef KEY
    // The number of rows is fixed as well, so a row dropped by accident is noticed. Whoever adds
    // or removes a key here has to change it too.
    EXPECT_EQ(cases.size(), 61u);
    for (const auto& c : cases)
        EXPECT_STREQ(c.first, c.second);
}

TEST(ControlProtocol, Values)
{
    // Different constants may share a text: pipe_connected and server_connected are both
    // "connected". Others look alike but differ, such as none with "none" and compress_none with
    // "no". Case counts too, as in "OK" for driver_ok, and value_true and value_false are text,
    // not booleans.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {value::pipe_connected, "connected"}, {value::pipe_disconnected, "disconnected"},
        {value::pipe_busy, "busy"}, {value::pipe_broken, "broken"},
        {value::server_connected, "connected"}, {value::server_disconnected, "disconnected"},
        {value::server_login, "login_required"}, {value::server_upgrade_required, "server_upgrade_required"},
        {value::status_online, "online"}, {value::status_offline, "offline"},
        {value::status_deleted, "deleted"}, {value::status_shared, "shared"},
        {value::none, "none"}, {value::confirmed, "confirmed"},
        {value::kind_usbdevice, "usbdevice"}, {value::kind_comport, "comport"},
        {value::status_created, "created"}, {value::status_accepted, "accepted"},
        {value::status_connecting, "connecting"}, {value::status_sharing, "sharing"},
        {value::status_done, "done"}, {value::status_disconnecting, "disconnecting"},
        {value::status_aborted, "aborted"},
        {value::proxy_type_none, "none"}, {value::proxy_type_socks4, "socks4"},
        {value::proxy_type_socks5, "socks5"}, {value::proxy_type_http, "http"},
        {value::crypt_ssl, "crypt_ssl"}, {value::value_false, "false"}, {value::value_true, "true"},
        {value::allow, "allow"}, {value::deny, "deny"},
        {value::compress_none, "no"}, {value::compress_lz4, "lz4"}, {value::compress_zlib, "zlib"},
        {value::compress_bestsize, "bestsize"}, {value::compress_bestspeed, "bestspeed"},
        {value::cmd_finished, "finished"}, {value::cmd_timeout, "timeout"},
        {value::driver_ok, "OK"}, {value::driver_error, "error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.first, c.second);
}

TEST(ControlProtocol, CompressionAliases)
{
    // Just two inputs are translated: "bestspeed" gives "lz4" and "bestsize" gives "zlib".
    // Everything else comes back unchanged, including the empty text and the unknown "fast". The
    // match is exact, so "BestSpeed" and "bestspeed " with its trailing space are not treated as
    // aliases.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bestspeed", "lz4"}, {"bestsize", "zlib"},
        {"no", "no"}, {"lz4", "lz4"}, {"zlib", "zlib"}, {"", ""},
        {"BestSpeed", "BestSpeed"}, {"BESTSIZE", "BESTSIZE"}, {"bestspeed ", "bestspeed "},
        {"fast", "fast"},
    };
    // The quotes in the message make an empty alias or a trailing space visible when a row fails.
    for (const auto& c : cases)
        EXPECT_EQ(ConvertCompressAliasToReal(c.first), c.second) << "alias '" << c.first << "'";
}
