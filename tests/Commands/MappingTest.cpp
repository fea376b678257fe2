/*
 * Checks how data is converted between the application's form and the service's, without a
 * connection, a loop or a simulator. Outgoing requests are built with a null first argument and
 * judged by what ComposeCommand returns; incoming messages go straight through the static
 * ConvertAnswer and ConvertStatus. Expected values are written as JSON text and compared after
 * parsing, so spacing and the order of members do not matter. The application's side uses the
 * strings "true" and "false" where the service's side uses booleans, and much of the tables is
 * about that difference.
 */
#include "Commands/Incoming/CConnectionStatusCommand.h"
#include "Commands/Outgoing/CAcceptInviteCommand.h"
#include "Commands/Outgoing/CAddInviteCommand.h"
#include "Commands/Outgoing/CChangeConnectionParametersCommand.h"
#include "Commands/Outgoing/CConnectRemoteDevCommand.h"
#include "Commands/Outgoing/CDelCompCommand.h"
#include "Commands/Outgoing/CDelInviteCommand.h"
#include "Commands/Outgoing/CDisconnectRemoteDevCommand.h"
#include "Commands/Outgoing/CForgetConnectionCommand.h"
#include "Commands/Outgoing/CGetLocalListDevCommand.h"
#include "Commands/Outgoing/CGetProxySettingsCommand.h"
#include "Commands/Outgoing/CSetAccessDeviceCommand.h"
#include "Commands/Outgoing/CSetCertificateCommand.h"
#include "Commands/Outgoing/CSetCompNameCommand.h"
#include "Commands/Outgoing/CSetComportNameCommand.h"
#include "Commands/Outgoing/CSetDevNameCommand.h"
#include "Commands/Outgoing/CSetProxySettingsCommand.h"
#include "JSON/ValueText.h"
#include "ConnectParameters.h"
#include "ProxySettings.h"

#include "JsonFromText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvanti { namespace testing {

using namespace corvanti::control;

// Ties each request class to its command name and its default time-out. The names cannot be
// derived from the classes: CDelCompCommand, for example, sends "node_logout".
TEST(RequestDefaults, DefaultTimeOutOfEveryRequest)
{
    struct Case
    {
        const char* name;
        // Held through the base class, so one loop can check them all with the two calls they
        // share.
        std::shared_ptr<ICommand> request;
        int timeoutMs;
    };
    // Times are in milliseconds, from 5000 for the device list to 300000, five minutes, for a
    // connection. Several requests get a null record or an empty value, so the loop also shows
    // that composing works without them.
    const Case cases[] = {
        {"get_local_list_dev", std::make_shared<CGetLocalListDevCommand>(nullptr), 5000},
        {"connect_remote_dev", std::make_shared<CConnectRemoteDevCommand>(nullptr, nullptr, 1), 300000},
        {"disconnect_remote_dev", std::make_shared<CDisconnectRemoteDevCommand>(nullptr, "c", 1), 120000},
        {"change_connection_parameters",
         std::make_shared<CChangeConnectionParametersCommand>(nullptr, "c", Json::Value(), 1), 60000},
        {"forget_connection", std::make_shared<CForgetConnectionCommand>(nullptr, "n", "d", 1), 120000},
        {"invite_add", std::make_shared<CAddInviteCommand>(nullptr, "n", "d", "e", 1), 120000},
        {"invite_del", std::make_shared<CDelInviteCommand>(nullptr, "i", 1), 120000},
        {"invite_accept", std::make_shared<CAcceptInviteCommand>(nullptr, "i", 1), 120000},
        {"node_logout", std::make_shared<CDelCompCommand>(nullptr, "n", 1), 120000},
        {"set_proxy_settings", std::make_shared<CSetProxySettingsCommand>(nullptr, nullptr, 1), 60000},
        {"get_proxy_settings", std::make_shared<CGetProxySettingsCommand>(nullptr), 60000},
        {"set_certificate", std::make_shared<CSetCertificateCommand>(nullptr, "e", "c", 1, CSetCertificateCommand::AnswerCallback(),
                                                                     CSetCertificateCommand::TimeoutCallback()), 60000},
        {"set_dev_name", std::make_shared<CSetDevNameCommand>(nullptr, "d", "t", 1), 60000},
        {"node_set_name", std::make_shared<CSetCompNameCommand>(nullptr, "n", "x", 1), 60000},
        {"set_access_device", std::make_shared<CSetAccessDeviceCommand>(nullptr, "d", true, 1), 60000},
        {"set_comport_name", std::make_shared<CSetComportNameCommand>(nullptr, "n", "d", "x", 1), 60000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request->GetDefaultTimeoutMs(), c.timeoutMs);
        const Json::Value message = c.request->ComposeCommand("tag-1");
        EXPECT_EQ(message["cmd"], c.name);
        EXPECT_EQ(message["tag"], "tag-1");
    }
}

// An empty compression falls back to "lz4", while an empty reconnection setting leaves "restore"
// out. Any other reconnection text yields a boolean that is true for exactly "true": both "True"
// and "1" give false.
TEST(ConnectRequest, CompressionAndReconnection)
{
    struct Case
    {
        const char* compression;
        const char* reconnect;
        const char* expected;  // without cmd and tag
    };
    const Case cases[] = {
        {"", "", R"({"devid":"d","nid_client":"c","nid_server":"s","zip":"lz4"})"},
        {"zlib", "false", R"({"devid":"d","nid_client":"c","nid_server":"s","zip":"zlib","restore":false})"},
        {"no", "True", R"({"devid":"d","nid_client":"c","nid_server":"s","zip":"no","restore":false})"},
        {"lz4", "true", R"({"devid":"d","nid_client":"c","nid_server":"s","zip":"lz4","restore":true})"},
        {"lz4", "1", R"({"devid":"d","nid_client":"c","nid_server":"s","zip":"lz4","restore":false})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("'") + c.compression + "' '" + c.reconnect + "'");
        // The server's id is passed before the client's, so "s" must come out as "nid_server" and
        // "c" as "nid_client". The fifth argument, "crypt_ssl", does not appear in the message.
        CConnectRemoteDevCommand request(
            nullptr, ConnectParameters::Create("d", "s", "c", c.compression, "crypt_ssl", c.reconnect), 1);
        Json::Value message = request.ComposeCommand("t");
        // These two are removed so that the table can state the rest of the message in full, and
        // an unexpected member still fails the comparison.
        message.removeMember("cmd");
        message.removeMember("tag");
        EXPECT_EQ(message, JsonFromText(c.expected)) << JSON::AnyValueText(message);
    }

    // Without a record the message carries only its command and tag.
    CConnectRemoteDevCommand empty(nullptr, nullptr, 1);
    // The whole message is compared, so this also shows that the "lz4" default is not added when
    // there is no record.
    EXPECT_EQ(empty.ComposeCommand("t"), JsonFromText(R"({"cmd":"connect_remote_dev","tag":"t"})"));
}

// Unlike the connect request, this one neither checks the compression nor replaces it: "bestspeed"
// and even the number 3 go out as given. Parameters without "compress", or that are not an object
// at all, produce a "zip" of null.
TEST(ChangeConnectionParametersRequest, CompressionIsCopiedAsItIs)
{
    struct Case
    {
        const char* parameters;
        // JSON text, not a plain string, so that a string, a number and null can be told apart: a
        // string carries its own quotes.
        const char* zip;
    };
    const Case cases[] = {
        {R"({"compress":"zlib"})", R"("zlib")"},
        {R"({"compress":"bestspeed"})", R"("bestspeed")"},
        {R"({"compress":3})", "3"},
        {R"({"reconnect":"true"})", "null"},
        {"null", "null"},
        {R"("zlib")", "null"},
        {"[1]", "null"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parameters);
        CChangeConnectionParametersCommand request(nullptr, "cid-1", JsonFromText(c.parameters), 1);
        // Const, so reading a missing member yields null and adds nothing. That is why the
        // presence of "zip" is asserted before its value is compared: null alone would not tell a
        // null member from an absent one.
        const Json::Value message = request.ComposeCommand("t");
        EXPECT_EQ(message["cid"], "cid-1");
        ASSERT_TRUE(message.isMember("zip"));
        EXPECT_EQ(message["zip"], JsonFromText(c.zip));
    }
}

// The boolean means that access is allowed: false sends "lok" and true sends "onl".
TEST(AccessRequest, LockSendsLokUnlockSendsOnl)
{
    EXPECT_EQ(CSetAccessDeviceCommand(nullptr, "d", false, 1).ComposeCommand("t")["st"], "lok");
    EXPECT_EQ(CSetAccessDeviceCommand(nullptr, "d", true, 1).ComposeCommand("t")["st"], "onl");
}

// The record is first read into proxy settings and then composed, and defaults are filled in on
// the way. A missing "enabled" gives false, but a missing "proxy_dns" gives true.
TEST(ProxyRequest, SettingsTowardsTheService)
{
    struct Case
    {
        const char* record;  // the application's form
        const char* settings;
        const char* auth;
    };
    // For "proxy_dns" a given text must be exactly "true", so "TRUE" gives false. An empty or
    // unknown type such as "ftp" is left out instead of being sent. "enabled" is accepted as a
    // string or as a boolean, and the port stays a string.
    const Case cases[] = {
        {R"({"proxy_settings":{"enabled":"true","proxy_type":"none","proxy_host":"h","proxy_port":"1","proxy_dns":"true"}})",
         R"({"enabled":true,"type":"none","host":"h","port":"1","dns":true})",
         R"({"enabled":false,"user":"","passwd":""})"},
        {R"({"proxy_settings":{"enabled":"false","proxy_type":"","proxy_dns":"false"}})",
         R"({"enabled":false,"host":"","port":"","dns":false})", R"({"enabled":false,"user":"","passwd":""})"},
        {R"({"proxy_settings":{"enabled":true,"proxy_type":"ftp","proxy_dns":"TRUE"}})",
         R"({"enabled":true,"host":"","port":"","dns":false})", R"({"enabled":false,"user":"","passwd":""})"},
        {R"({"proxy_settings":{"proxy_type":"socks4"},"proxy_auth":{"enabled":"true","proxy_user":"u","proxy_passwd":"p"}})",
         R"({"enabled":false,"type":"socks4","host":"","port":"","dns":true})",
         R"({"enabled":true,"user":"u","passwd":"p"})"},
        {R"({"proxy_settings":{"proxy_type":"http"}})", R"({"enabled":false,"type":"http","host":"","port":"","dns":true})",
         R"({"enabled":false,"user":"","passwd":""})"},
        {R"({"proxy_settings":{"proxy_type":"socks5"}})",
         R"({"enabled":false,"type":"socks5","host":"","port":"","dns":true})",
         R"({"enabled":false,"user":"","passwd":""})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.record);
        CSetProxySettingsCommand request(nullptr, ProxySettings::JsonToProxySettings(JsonFromText(c.record)), 1);
        const Json::Value message = request.ComposeCommand("t");
        EXPECT_EQ(message["cmd"], "set_proxy_settings");
        EXPECT_EQ(message["settings"], JsonFromText(c.settings)) << JSON::AnyValueText(message);
        EXPECT_EQ(message["auth"], JsonFromText(c.auth)) << JSON::AnyValueText(message);
        // The four members are "cmd", "tag", "settings" and "auth". "auth" is sent even when the
        // record has none, switched off and with empty texts.
        EXPECT_EQ(message.size(), 4u);
    }
}

// In this direction nothing is filled in: a member missing from the answer is missing from the
// result, and an answer with neither "settings" nor "auth" gives an empty object.
TEST(ProxyAnswer, SettingsTowardsTheApplication)
{
    struct Case
    {
        const char* answer;
        const char* expected;
    };
    // For "enabled", the values true, "true" and 1 give "true"; "yes", 0 and null give "false", so
    // a null member is converted, not dropped. The unknown type "https" is dropped, but the then
    // empty "proxy_settings" stays. The port is copied with its type, so 8080 remains a number.
    const Case cases[] = {
        {R"({"settings":{"enabled":true}})", R"({"proxy_settings":{"enabled":"true"}})"},
        {R"({"settings":{"enabled":"true"}})", R"({"proxy_settings":{"enabled":"true"}})"},
        {R"({"settings":{"enabled":1}})", R"({"proxy_settings":{"enabled":"true"}})"},
        {R"({"settings":{"enabled":"yes"}})", R"({"proxy_settings":{"enabled":"false"}})"},
        {R"({"settings":{"enabled":0}})", R"({"proxy_settings":{"enabled":"false"}})"},
        {R"({"settings":{"enabled":null}})", R"({"proxy_settings":{"enabled":"false"}})"},
        {R"({"settings":{"type":"none"}})", R"({"proxy_settings":{"proxy_type":"none"}})"},
        {R"({"settings":{"type":"socks4"}})", R"({"proxy_settings":{"proxy_type":"socks4"}})"},
        {R"({"settings":{"type":"socks5"}})", R"({"proxy_settings":{"proxy_type":"socks5"}})"},
        {R"({"settings":{"type":"http"}})", R"({"proxy_settings":{"proxy_type":"http"}})"},
        {R"({"settings":{"type":"https"}})", R"({"proxy_settings":{}})"},
        {R"({"settings":{"host":"h","port":8080,"dns":false}})",
         R"({"proxy_settings":{"proxy_host":"h","proxy_port":8080,"proxy_dns":"false"}})"},
        {R"({"auth":{"enabled":true,"user":"u","passwd":"p"}})",
         R"({"proxy_auth":{"enabled":"true","proxy_user":"u","proxy_passwd":"p"}})"},
        {R"({"err":"OK"})", "{}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(CGetProxySettingsCommand::ConvertAnswer(JsonFromText(c.answer)), JsonFromText(c.expected));
    }
}

// Builds the body from known members alone: in the first case "cmd", "tag", "more" and the "other"
// inside "stats" all disappear, and "auto_connect" becomes "service_auto_connect" with a string
// value.
TEST(ConnectionStatusBody, FromTheServicesMessage)
{
    struct Case
    {
        const char* message;
        const char* body;
    };
    // The renaming works one way: "shared" becomes "done", but "done" coming from the service is
    // an unknown state and is left out. An empty "stats" object is kept, so it differs from a
    // message without "stats".
    const Case cases[] = {
        {R"({"cmd":"connection_status","tag":"t","id_connection":"c","id_comp":"n","id_device":"d",
             "auto_connect":true,"status":"shared","stats":{"kbytes_in":1,"kbytes_out":2,"other":3},"more":1})",
         R"({"id_connection":"c","id_comp":"n","id_device":"d","service_auto_connect":"true","status":"done",
             "stats":{"kbytes_in":1,"kbytes_out":2}})"},
        {R"({"status":"deleted"})", R"({"status":"aborted"})"},
        {R"({"status":"connecting"})", R"({"status":"connecting"})"},
        {R"({"status":"sharing"})", R"({"status":"sharing"})"},
        {R"({"status":"disconnecting"})", R"({"status":"disconnecting"})"},
        {R"({"status":"done"})", "{}"},
        {R"({"auto_connect":"yes"})", R"({"service_auto_connect":"false"})"},
        {R"({"stats":{}})", R"({"stats":{}})"},
        {"{}", "{}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(CConnectionStatusCommand::ConvertStatus(JsonFromText(c.message)), JsonFromText(c.body));
    }
}

} }
