/*
 * Checks the JSON messages that the command manager puts on the wire, as the simulator receives
 * them. A table pairs each send function with the message expected from it, and one loop sends,
 * fetches the received record and compares it. The tag is taken out before the comparison and
 * checked on its own, because it is not part of the expected text. A second test follows the tag
 * through the moment when the node id becomes known. Both tests rely on the fixture's shared
 * manager, connection and simulator, whose record list keeps growing during a test.
 */
#include "Commands/CCommandManager.h"
#include "JSON/ValueText.h"
#include "JsonFromText.h"
#include "SimFixture.h"
#include "ConnectParameters.h"
#include "ProxySettings.h"

#include <functional>
#include <string>

namespace corvanti { namespace testing {

namespace {

// The alias gives the fixture the suite name that TEST_F needs, with nothing added to it.
typedef SimFixture WireTest;

struct WireCase
{
    const char* name;
    const char* cmd;
    // Returns whether the command was sent. The row for the device list returns true itself and
    // does not use a result of its call.
    std::function<bool(control::CCommandManager&, const std::shared_ptr<JSON::Connection>&)> send;
    const char* expected;  // the message the simulator must receive, without its tag
};

} // namespace

// One row per request class: what the local service receives over TLS, decoded by the
// simulator's own CBOR implementation.
TEST_F(WireTest, GoldenMessages)
{
    typedef control::CCommandManager M;
    typedef std::shared_ptr<JSON::Connection> C;
    // The rows run in order on one connection, and several share a command name, so a row is told
    // apart by its position among the records and not by its command. The lock and unlock rows,
    // for example, differ only in "st": true gives "lok" and false gives "onl". No expected
    // message has a member for the -1 or for the numbers 11 to 29 that the calls pass.
    const WireCase cases[] = {
        {"device list", "get_local_list_dev",
         [](M& m, const C& c) { m.SendCommand_GetLocalListDev(c); return true; },
         R"({"cmd":"get_local_list_dev"})"},
        {"connect", "connect_remote_dev",
         [](M& m, const C& c) {
             // The remote node is passed before the local one: the first becomes "nid_server", the
             // second "nid_client". The text "true" arrives as the JSON boolean true in "restore",
             // and "crypt_ssl" does not appear in the message at all.
             return m.SendCommand_Connect(
                 c, ConnectParameters::Create("dev-1", "node-remote", "node-local", "zlib", "crypt_ssl", "true"), -1, 11);
         },
         R"({"cmd":"connect_remote_dev","devid":"dev-1","nid_client":"node-local","nid_server":"node-remote",
             "zip":"zlib","restore":true})"},
        {"connect, no reconnection", "connect_remote_dev",
         [](M& m, const C& c) {
             // An empty compression is not sent as it is: "zip" falls back to "lz4".
             return m.SendCommand_Connect(
                 c, ConnectParameters::Create("dev-2", "node-remote", "node-local", "", "crypt_ssl", "false"), -1, 12);
         },
         R"({"cmd":"connect_remote_dev","devid":"dev-2","nid_client":"node-local","nid_server":"node-remote",
             "zip":"lz4","restore":false})"},
        {"disconnect", "disconnect_remote_dev",
         [](M& m, const C& c) { return m.SendCommand_Disconnect(c, "cid-1", -1, 13); },
         R"({"cmd":"disconnect_remote_dev","cid":"cid-1"})"},
        {"change parameters", "change_connection_parameters",
         [](M& m, const C& c) {
             // Only the compression is carried over, as "zip". The "reconnect" member of the input
             // has no counterpart in the expected message.
             return m.SendCommand_ChangeConnectionParameters(c, "cid-1", JsonFromText(R"({"compress":"zlib","reconnect":"true"})"),
                                                             -1, 14);
         },
         R"({"cmd":"change_connection_parameters","cid":"cid-1","zip":"zlib"})"},
        {"change parameters without compression", "change_connection_parameters",
         [](M& m, const C& c) {
             // Without "compress" the message still has a "zip" member, holding null. The
             // comparison tells this from a missing member, because two JSON objects are equal
             // only when they have the same keys.
             return m.SendCommand_ChangeConnectionParameters(c, "cid-2", JsonFromText(R"({"reconnect":"true"})"), -1, 15);
         },
         R"({"cmd":"change_connection_parameters","cid":"cid-2","zip":null})"},
        {"forget", "forget_connection",
         [](M& m, const C& c) { return m.SendCommand_ForgetConnection(c, "node-remote", "dev-1", -1, 16); },
         R"({"cmd":"forget_connection","nid_server":"node-remote","devid":"dev-1"})"},
        {"invite", "invite_add",
         [](M& m, const C& c) { return m.SendCommand_AddInvite(c, "node-local", "dev-1", "friend@example.com", -1, 17); },
         R"({"cmd":"invite_add","invite3":{"nid":"node-local","devid":"dev-1","to":"friend@example.com"}})"},
        {"withdraw invite", "invite_del",
         [](M& m, const C& c) { return m.SendCommand_DelInvite(c, "inv-1", -1, 18); },
         R"({"cmd":"invite_del","invid":"inv-1"})"},
        {"accept invite", "invite_accept",
         [](M& m, const C& c) { return m.SendCommand_AcceptInvite(c, "inv-2", -1, 19); },
         R"({"cmd":"invite_accept","invid":"inv-2"})"},
        {"log out", "node_logout",
         [](M& m, const C& c) { return m.SendCommand_DeleteNode(c, "node-x", -1, 20); },
         R"({"cmd":"node_logout","nid":"node-x"})"},
        {"proxy settings", "set_proxy_settings",
         [](M& m, const C& c) {
             // The input spells its switches as text, while the message carries booleans: "true"
             // becomes true and "false" becomes false. The port stays text, "1080". The next row
             // passes a null pointer and expects the full set of members all the same, with both
             // switches off, type "none" and dns true.
             return m.SendCommand_SetProxySettings(
                 c,
                 ProxySettings::JsonToProxySettings(JsonFromText(
                     R"({"proxy_settings":{"enabled":"true","proxy_type":"socks5","proxy_host":"proxy.example",
                         "proxy_port":"1080","proxy_dns":"false"},
                         "proxy_auth":{"enabled":"true","proxy_user":"me","proxy_passwd":"secret"}})")),
                 -1, 21);
         },
         R"({"cmd":"set_proxy_settings",
             "settings":{"enabled":true,"host":"proxy.example","port":"1080","type":"socks5","dns":false},
             "auth":{"enabled":true,"user":"me","passwd":"secret"}})"},
        {"proxy settings, defaults", "set_proxy_settings",
         [](M& m, const C& c) { return m.SendCommand_SetProxySettings(c, nullptr, -1, 22); },
         R"({"cmd":"set_proxy_settings",
             "settings":{"enabled":false,"host":"","port":"","type":"none","dns":true},
             "auth":{"enabled":false,"user":"","passwd":""}})"},
        {"ask proxy settings", "get_proxy_settings",
         [](M& m, const C& c) { return m.SendCommand_GetProxySettings(c, -1); },
         R"({"cmd":"get_proxy_settings"})"},
        {"certificate", "set_certificate",
         [](M& m, const C& c) {
             // The line breaks are real characters in the argument and JSON escapes in the raw
             // string of the expected text, so they become equal once that text is parsed. Both
             // callbacks are passed empty.
             return m.SendCommand_SetCertificate(c, "user@example.com", "-----BEGIN CERTIFICATE-----\nMIIB\n", -1, 23,
                                                 M::AnswerCallback(), M::TimeoutCallback());
         },
         R"({"cmd":"set_certificate","email":"user@example.com","certificate":"-----BEGIN CERTIFICATE-----\nMIIB\n"})"},
        {"describe device", "set_dev_name",
         [](M& m, const C& c) { return m.SendCommand_SetDeviceDescription(c, "dev-1", "backup disk", -1, 24); },
         R"({"cmd":"set_dev_name","devid":"dev-1","nick":"backup disk"})"},
        {"rename computer", "node_set_name",
         [](M& m, const C& c) { return m.SendCommand_SetComputerName(c, "node-local", "Desk", -1, 25); },
         R"({"cmd":"node_set_name","nid":"node-local","name":"Desk"})"},
        {"lock", "set_access_device",
         [](M& m, const C& c) { return m.SendCommand_LockDevice(c, "dev-1", true, -1, 26); },
         R"({"cmd":"set_access_device","devid":"dev-1","st":"lok"})"},
        {"unlock", "set_access_device",
         [](M& m, const C& c) { return m.SendCommand_LockDevice(c, "dev-1", false, -1, 27); },
         R"({"cmd":"set_access_device","devid":"dev-1","st":"onl"})"},
        {"COM-port name", "set_comport_name",
         [](M& m, const C& c) { return m.SendCommand_SetComportName(c, "node-local", "COM/1", "COM7", -1, 28); },
         R"({"cmd":"set_comport_name","nid":"node-local","devid":"COM/1","name":"COM7"})"},
        {"empty values are sent as empty strings", "node_set_name",
         [](M& m, const C& c) { return m.SendCommand_SetComputerName(c, "", "", -1, 29); },
         R"({"cmd":"node_set_name","nid":"","name":""})"},
    };

    for (const WireCase& c : cases)
    {
        // Adds the row's name to every failure reported in this pass of the loop, which would
        // otherwise show only the shared line.
        SCOPED_TRACE(c.name);
        // Taken before sending, so that Received can leave out the records of earlier rows with
        // the same command.
        const int since = sim.RecordCount();
        // A failed send ends the whole test, so the rows after it do not run. A wrong message, by
        // contrast, is reported below and the loop goes on.
        ASSERT_TRUE(c.send(*manager, connection));
        const Json::Value received = Received(c.cmd, since);
        // Stops before the "tag" lookup below, which needs an object.
        ASSERT_TRUE(received.isObject());
        EXPECT_EQ(WithoutTag(received), JsonFromText(c.expected)) << JSON::AnyValueText(received);
        // The empty id is what a tag carries in this test, since no row asks for the node's
        // information.
        EXPECT_TRUE(IsTagOf(received["tag"].asString(), "")) << JSON::AnyValueText(received["tag"]);
    }
}

// Sends the same request twice, before and after the service has told its node id, so the tag is
// the part expected to change.
TEST_F(WireTest, TagsCarryTheNodeIdOnceItIsKnown)
{
    ASSERT_TRUE(manager->SendCommand_GetProxySettings(connection, -1));
    const Json::Value before = Received("get_proxy_settings");
    EXPECT_TRUE(IsTagOf(before["tag"].asString(), "")) << JSON::AnyValueText(before["tag"]);

    const std::string tag = SendServiceCommand("node_info");  // the sample names "node-local"
    // The answer has to be in before the second request goes out, as it is what brings the node
    // id.
    ASSERT_TRUE(AnswerTo(tag).isObject());
    // The first request is already among the records under the same command name. Without this
    // starting point the second lookup could return it again, with its old tag.
    const int since = sim.RecordCount();
    ASSERT_TRUE(manager->SendCommand_GetProxySettings(connection, -1));
    const Json::Value after = Received("get_proxy_settings", since);
    EXPECT_TRUE(IsTagOf(after["tag"].asString(), "node-local")) << JSON::AnyValueText(after["tag"]);
}

} }
