/*
 * Guards the string constants that the application shares with the control library and the
 * services behind it: a misspelt key would compile and then simply never match. Two tables pair
 * constants with the spelling expected of them. One test compares the strings row by row, and
 * another compares the tables' names with those found in the header's own text, so a constant
 * added to the header without a row makes the tests fail. The last two tests cover the functions
 * that read a member from a JSON object, and the comparison operators that code using the
 * constants relies on. The tables are constant and no test changes shared state, so the tests can
 * run in any order.
 */
#include "bridge/CorvantiKeys.h"

#include "ControlProtocol.h"
#include "Events/EventNames.h"
#include "IO/Protocol.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>


namespace {

namespace p = corvanti::control_protocol::param;
namespace v = corvanti::control_protocol::value;
namespace events = corvanti::control::event_name;
namespace web = corvanti::IO::Protocol;

// One table row: a constant of the application beside the spelling expected of it. The row owns no
// text. QLatin1String is a view and the other two members are plain pointers, so what they refer
// to must outlive the tables, as string literals do.
struct KeyPair
{
    // The constant's identifier as text, not its value. It labels failures, and it is the key by
    // which the completeness test matches rows against the names found in the header.
    const char* name;
    QLatin1String application;
    const char* library;
};

// The # operator turns the identifier into text before any expansion, so a row's name cannot drift
// from the constant it checks. PAIR(CorvantiKey_Event_Email, p::email) becomes
// KeyPair{"CorvantiKey_Event_Email", CorvantiKey_Event_Email, p::email}. The macro is needed by
// the two tables only and is undefined after them.
#define PAIR(constant, library) KeyPair{#constant, constant, library}

// Every constant with the string that the control library writes or reads for it: its
// application-facing vocabulary, its event names, and the web-service outcomes it passes on.
const KeyPair kLibraryPairs[] = {
    PAIR(CorvantiKey_Event_Event, p::event), PAIR(CorvantiKey_Event_Status, p::status),
    PAIR(CorvantiKey_Event_IdComp, p::id_comp), PAIR(CorvantiKey_Event_CompInfo, p::comp_info),
    PAIR(CorvantiKey_Event_IdCmd, p::id_cmd), PAIR(CorvantiKey_Event_CommandStatus, p::status),
    PAIR(CorvantiKey_Event_Parameters, p::cmd_parameters), PAIR(CorvantiKey_Event_Result, p::cmd_result),
    PAIR(CorvantiKey_Event_IdConnection, p::id_connection), PAIR(CorvantiKey_Event_IdDevice, p::id_device),
    PAIR(CorvantiKey_Event_ConnectionStatus, p::status), PAIR(CorvantiKey_Event_Email, p::email),
    PAIR(CorvantiKey_Event_ServerVersion, p::server_version), PAIR(CorvantiKey_Event_Stats, p::stats),
    PAIR(CorvantiKey_Event_Reconnect, p::reconnect), PAIR(CorvantiKey_Event_ServerError, p::server_error),
    PAIR(CorvantiKey_Event_XBanners, p::x_banners), PAIR(CorvantiKey_Event_AutoConnect, p::auto_connect),

    PAIR(CorvantiKey_Status_Pipe, p::pipe), PAIR(CorvantiKey_Status_Server, p::server),
    PAIR(CorvantiKey_Status_UsbDriver, p::usb_driver), PAIR(CorvantiKey_Status_SerialDriver, p::serial_driver),

    PAIR(CorvantiKey_CompInfo_IdComp, p::id_comp), PAIR(CorvantiKey_CompInfo_CompName, p::comp_name),
    PAIR(CorvantiKey_CompInfo_Status, p::status), PAIR(CorvantiKey_CompInfo_Devices, p::devices),
    PAIR(CorvantiKey_CompInfo_Local, p::local_), PAIR(CorvantiKey_CompInfo_ExternalIp, p::external_ip),
    PAIR(CorvantiKey_CompInfo_InviteHost, p::email),

    PAIR(CorvantiKey_Device_IdDevice, p::id_device), PAIR(CorvantiKey_Device_Kind, p::kind),
    PAIR(CorvantiKey_Device_Name, p::name), PAIR(CorvantiKey_Device_Status, p::status),
    PAIR(CorvantiKey_Device_Description, p::description), PAIR(CorvantiKey_Device_UsbInfo, p::usb_info),
    PAIR(CorvantiKey_Device_ComInfo, p::com_info), PAIR(CorvantiKey_Device_ConnectInfo, p::connect_info),
    PAIR(CorvantiKey_Device_Locked, p::locked), PAIR(CorvantiKey_Device_Access, p::access),
    PAIR(CorvantiKey_Device_Invites, p::invites),

    PAIR(CorvantiKey_Invite_IdInvite, p::id_invite), PAIR(CorvantiKey_Invite_Email, p::email),
    PAIR(CorvantiKey_Invite_Status, p::status),

    PAIR(CorvantiKey_Com_OriginalName, p::original_name),

    PAIR(CorvantiKey_Usb_Class, p::usbclass), PAIR(CorvantiKey_Usb_SubClass, p::sub_class),
    PAIR(CorvantiKey_Usb_Protocol, p::protocol), PAIR(CorvantiKey_Usb_IdVendor, p::id_vendor),
    PAIR(CorvantiKey_Usb_IdProduct, p::id_product), PAIR(CorvantiKey_Usb_IdRevision, p::id_revision),
    PAIR(CorvantiKey_Usb_UsbPort, p::usb_port),

    PAIR(CorvantiKey_ConnectInfo_IdCompServer, p::id_comp_server),
    PAIR(CorvantiKey_ConnectInfo_IdCompClient, p::id_comp_client),
    PAIR(CorvantiKey_ConnectInfo_EmailClient, p::email_client),
    PAIR(CorvantiKey_ConnectInfo_IdConnection, p::id_connection),
    PAIR(CorvantiKey_ConnectInfo_IdRedirector, p::id_redirector), PAIR(CorvantiKey_ConnectInfo_IsUdp, p::is_udp),
    PAIR(CorvantiKey_ConnectInfo_Compression, p::compress), PAIR(CorvantiKey_ConnectInfo_Status, p::status),

    PAIR(CorvantiKey_ConnStats_KbytesIn, p::kbytes_in), PAIR(CorvantiKey_ConnStats_KbytesOut, p::kbytes_out),

    PAIR(CorvantiKey_XBanners_Partial, p::partial), PAIR(CorvantiKey_XBanners_Banners, p::banners),
    PAIR(CorvantiKey_Banner_Valid, p::valid_),

    PAIR(CorvantiKey_Proxy_ProxySettings, p::proxy_settings), PAIR(CorvantiKey_Proxy_ProxyAuth, p::proxy_auth),
    PAIR(CorvantiKey_ProxySettings_Enabled, p::enabled), PAIR(CorvantiKey_ProxySettings_Host, p::proxy_host),
    PAIR(CorvantiKey_ProxySettings_Port, p::proxy_port), PAIR(CorvantiKey_ProxySettings_Type, p::proxy_type),
    PAIR(CorvantiKey_ProxySettings_Dns, p::proxy_dns),
    PAIR(CorvantiKey_ProxyAuth_Enabled, p::enabled), PAIR(CorvantiKey_ProxyAuth_User, p::proxy_user),
    PAIR(CorvantiKey_ProxyAuth_Passwd, p::proxy_passwd),

    PAIR(CorvantiKey_ConnParams_Compression, p::compress), PAIR(CorvantiKey_ConnParams_Reconnect, p::reconnect),

    PAIR(CorvantiKey_CmdParams_Timeout, p::timeout), PAIR(CorvantiKey_CmdParams_Email, p::email),
    PAIR(CorvantiKey_CmdParams_Params, p::params),

    PAIR(CorvantiKey_CmdResult_Command, p::command), PAIR(CorvantiKey_CmdResult_Error, p::error),
    PAIR(CorvantiKey_CmdResult_UserEmail, web::HTTPS::json::user_email),
    PAIR(CorvantiKey_CmdResult_IdInvite, p::id_invite), PAIR(CorvantiKey_CmdResult_IdComp, p::id_comp),

    PAIR(CorvantiValue_StatusPipe_Connected, v::pipe_connected),
    PAIR(CorvantiValue_StatusPipe_Disconnected, v::pipe_disconnected),
    PAIR(CorvantiValue_StatusServer_Connected, v::server_connected),
    PAIR(CorvantiValue_StatusServer_LoginRequired, v::server_login),
    PAIR(CorvantiValue_StatusServer_UpgradeRequired, v::server_upgrade_required),
    PAIR(CorvantiValue_CompInfoStatus_Online, v::status_online),
    PAIR(CorvantiValue_CompInfoStatus_Deleted, v::status_deleted),
    PAIR(CorvantiValue_CompInfoExternalIp_Confirmed, v::confirmed),
    PAIR(CorvantiValue_DeviceKind_Usbdevice, v::kind_usbdevice),
    PAIR(CorvantiValue_DeviceStatus_Offline, v::status_offline),
    PAIR(CorvantiValue_DeviceStatus_Online, v::status_online),
    PAIR(CorvantiValue_DeviceStatus_Shared, v::status_shared),
    PAIR(CorvantiValue_InviteStatus_Created, v::status_created),
    PAIR(CorvantiValue_InviteStatus_Accepted, v::status_accepted),
    PAIR(CorvantiValue_ProxySettingsType_Socks4, v::proxy_type_socks4),
    PAIR(CorvantiValue_ProxySettingsType_Socks5, v::proxy_type_socks5),
    PAIR(CorvantiValue_ProxySettingsType_Http, v::proxy_type_http),

    PAIR(CorvantiEvent_LoginRequired, events::login_required), PAIR(CorvantiEvent_StatusChanged, events::status_changed),
    PAIR(CorvantiEvent_ComputerChanged, events::computer_changed),
    PAIR(CorvantiEvent_CommandResult, events::command_result),
    PAIR(CorvantiEvent_ConnectionStatus, events::connection_status), PAIR(CorvantiEvent_MiscInfo, events::misc_info),
    PAIR(CorvantiEvent_Banner, events::banner),

    PAIR(CorvantiError_Ok, web::JSON::error::ok), PAIR(CorvantiError_BadCertificate, web::JSON::error::bad_certificate),
    PAIR(CorvantiError_WrongLocalTime, web::JSON::error::wrong_local_time),
    PAIR(CorvantiError_HttpConnectionError, web::JSON::error::http_connection_error),
    PAIR(CorvantiError_NODE_EXISTS, web::HTTPS::astatus::NODE_EXISTS),

    PAIR(CorvantiCmdStatus_Timeout, v::cmd_timeout), PAIR(CorvantiCmdStatus_Finished, v::cmd_finished),

    PAIR(CorvantiConnStatus_Connecting, v::status_connecting), PAIR(CorvantiConnStatus_Done, v::status_done),
    PAIR(CorvantiConnStatus_Aborted, v::status_aborted), PAIR(CorvantiConnStatus_Sharing, v::status_sharing),
    PAIR(CorvantiConnStatus_Disconnecting, v::status_disconnecting),

    PAIR(CorvantiCompression_No, v::compress_none), PAIR(CorvantiCompression_Lz4, v::compress_lz4),
    PAIR(CorvantiCompression_Zlib, v::compress_zlib), PAIR(CorvantiCompression_Bestsize, v::compress_bestsize),
    PAIR(CorvantiCompression_Bestspeed, v::compress_bestspeed),

    PAIR(CorvantiAccess_Allow, v::allow),
    PAIR(CorvantiStrBool_False, v::value_false), PAIR(CorvantiStrBool_True, v::value_true),
};

// Strings that the control library does not spell itself: members and outcomes that the local
// service or the web service send and the library passes on unchanged, and the application's
// own user defaults.
const KeyPair kPassedOnOrOwn[] = {
    PAIR(CorvantiKey_Banner_Text, "text"), PAIR(CorvantiKey_Banner_Url, "url"),
    PAIR(CorvantiKey_Banner_Severity, "severity"), PAIR(CorvantiKey_Banner_Condition, "condition"),
    PAIR(CorvantiKey_ConnParams_Crypt, "crypt"), PAIR(CorvantiKey_CmdParams_Password, "password"),
    PAIR(CorvantiKey_CmdResult_UserId, "user_id"), PAIR(CorvantiValue_DeviceStatus_Virtual, "virtual"),
    PAIR(CorvantiError_NoDriver, "no_driver"), PAIR(CorvantiError_DriverError, "driver_error"),
    PAIR(CorvantiError_UserNotFound, "user_not_found"), PAIR(CorvantiError_NameExist, "name_exist"),
    PAIR(CorvantiError_CONFIRM_REQUIRED, "CONFIRM_REQUIRED"), PAIR(CorvantiError_NOT_REGISTERED, "NOT_REGISTERED"),
    PAIR(CorvantiError_WRONG_PASSWORD, "WRONG_PASSWORD"), PAIR(CorvantiError_PERMISSION_DENIED, "PERMISSION_DENIED"),
    PAIR(CVUserDefaults_showNodeId, "showNodeId"), PAIR(CVUserDefaults_showOfflineNodes, "showOfflineNodes"),
    PAIR(CVUserDefaults_showTraffic, "showTraffic"),
};

#undef PAIR

// The names of every constant that the header declares, read from its text.
QSet<QString> DeclaredConstants()
{
    // The directory macro has to be a string literal, because it is joined to the relative path at
    // compile time. The header is then read from the source tree while the test runs, so the tree
    // must be present on the machine that runs it, and moving the header means changing this path.
    QFile header(QStringLiteral(CORVANTI_TEST_SOURCE_DIR "/../gui/linux/bridge/CorvantiKeys.h"));
    // ASSERT_TRUE would not compile here, since it returns without a value and this function
    // returns a set. After a failed open the text is empty, the function returns an empty set, and
    // the caller's size check fails as well.
    EXPECT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    // Finds only declarations spelled exactly this way: single spaces, this type, and an opening
    // brace straight after the name. From a line that begins "inline constexpr QLatin1String
    // CorvantiKey_Event_Email{" it captures CorvantiKey_Event_Email. A constant initialised with
    // an equals sign, or declared with another type, would not be found, so the header and this
    // pattern have to change together. The raw string keeps the backslashes single.
    static const QRegularExpression declaration(QStringLiteral(R"(inline constexpr QLatin1String (\w+)\{)"));
    QSet<QString> names;
    // Walks the matches from the top of the text to its end; capture 1 is the bare name, without
    // the type or the brace.
    for (auto it = declaration.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

} // namespace

// Goes through both tables with EXPECT rather than ASSERT, so one run lists every constant that
// differs instead of stopping at the first.
TEST(Keys, EveryConstantSpellsTheControlLibrarysString)
{
    // Both sides are widened to QString, so characters are compared and not addresses. The name is
    // added to the message because several constants share one expected string: p::status, for
    // example, stands in many rows, and the two differing values alone would not tell which row
    // failed.
    for (const KeyPair& pair : kLibraryPairs)
        EXPECT_EQ(QString(pair.application), QString::fromLatin1(pair.library)) << pair.name;
    for (const KeyPair& pair : kPassedOnOrOwn)
        EXPECT_EQ(QString(pair.application), QString::fromLatin1(pair.library)) << pair.name;
}

// Compares two sets of names in both directions: those in the tables and those in the header. The
// test above can only judge the rows that exist; this one shows that no row is lacking.
TEST(Keys, EveryDeclaredConstantIsChecked)
{
    QSet<QString> checked;
    // A set swallows a repeated insert without a sign, so the name is looked up first. Both tables
    // feed the same set, which means that a constant listed once in each of them is reported as
    // well.
    const auto add = [&checked](const KeyPair& pair) {
        EXPECT_FALSE(checked.contains(QString::fromLatin1(pair.name))) << "twice: " << pair.name;
        checked.insert(QString::fromLatin1(pair.name));
    };
    for (const KeyPair& pair : kLibraryPairs)
        add(pair);
    for (const KeyPair& pair : kPassedOnOrOwn)
        add(pair);
    const QSet<QString> declared = DeclaredConstants();
    // With an empty set the loop below would have nothing to check and would pass, so an unread
    // header or a pattern that no longer matches is reported here by its cause. The 100 is a floor
    // and not the exact count, so adding constants does not require a change to it.
    EXPECT_GT(declared.size(), 100) << "the header was not read";
    // Catches a constant that was added to the header but given no row in either table.
    for (const QString& name : declared)
        EXPECT_TRUE(checked.contains(name)) << "not checked: " << name.toStdString();
    // The other direction: a row whose constant compiles but is not found in the header's text,
    // for instance because it is declared elsewhere or in a form that the pattern does not match.
    for (const QString& name : checked)
        EXPECT_TRUE(declared.contains(name)) << "not declared: " << name.toStdString();
}

// Each accessor takes a JSON object and returns one member of it as a QJsonValue, without
// converting it. Callers therefore still see the kind of value that was sent, and can tell a
// missing member from a null one.
TEST(Keys, AccessorsReturnTheMemberUnchangedOrUndefined)
{
    using Accessor = QJsonValue (*)(const QJsonObject&);
    // The members are written as literals instead of the header's constants, so an accessor that
    // uses the wrong constant cannot agree with its own mistake. The function's name does not
    // always give the member: cvInviteHost reads "email", cvAutoConnect reads
    // "service_auto_connect" and cvPasswd reads "proxy_passwd". Seven of the accessors read
    // "status" and four read "email".
    const struct
    {
        const char* name;
        Accessor read;
        const char* member;
    } accessors[] = {
        {"cvEventStatus", cvEventStatus, "status"}, {"cvCommandStatus", cvCommandStatus, "status"},
        {"cvConnectionStatus", cvConnectionStatus, "status"}, {"cvCompInfoStatus", cvCompInfoStatus, "status"},
        {"cvDeviceStatus", cvDeviceStatus, "status"}, {"cvInviteStatus", cvInviteStatus, "status"},
        {"cvConnectInfoStatus", cvConnectInfoStatus, "status"}, {"cvEventEmail", cvEventEmail, "email"},
        {"cvInviteHost", cvInviteHost, "email"}, {"cvInviteEmail", cvInviteEmail, "email"},
        {"cvCmdParamsEmail", cvCmdParamsEmail, "email"}, {"cvAutoConnect", cvAutoConnect, "service_auto_connect"},
        {"cvParameters", cvParameters, "parameters"}, {"cvClass", cvClass, "class"}, {"cvLocal", cvLocal, "local"},
        {"cvValid", cvValid, "valid"}, {"cvPasswd", cvPasswd, "proxy_passwd"}, {"cvHost", cvHost, "proxy_host"},
    };
    // Values of unexpected kinds come back as they are.
    const QJsonValue values[] = {QJsonValue(5), QJsonValue(QStringLiteral("text")), QJsonValue(true),
                                 QJsonValue(QJsonObject{{"a", 1}}), QJsonValue(QJsonValue::Null)};
    for (const auto& accessor : accessors) {
        // A missing member has to come back as Undefined, which Qt keeps apart from Null. The
        // object with an unrelated member shows that the accessor looks up its own key and does
        // not take whatever is there.
        EXPECT_TRUE(accessor.read(QJsonObject{{"other", 1}}).isUndefined()) << accessor.name;
        EXPECT_TRUE(accessor.read(QJsonObject()).isUndefined()) << accessor.name;
        // QJsonValue equality compares the kind as well as the content, so an accessor that turned
        // 5 into "5", or null into an empty string, would fail here.
        for (const QJsonValue& value : values)
            EXPECT_EQ(accessor.read(QJsonObject{{QLatin1String(accessor.member), value}}), value) << accessor.name;
    }
}

// The constants are views of literals, and a received string lies in another buffer. Equality has
// to hold by characters for QString, QLatin1String and QJsonValue alike.
TEST(Keys, ComparisonIsByContent)
{
    // Joined at run time, so "connected" gets a buffer of its own and cannot share an address with
    // a literal that the compiler has merged. A comparison of pointers would fail on it.
    const std::string built = std::string("con") + "nected";
    EXPECT_EQ(QString::fromStdString(built), CorvantiValue_StatusPipe_Connected);
    // This QLatin1String only borrows the buffer of the std::string, which has to stay alive and
    // unchanged while the view is in use.
    EXPECT_TRUE(CorvantiValue_StatusPipe_Connected == QLatin1String(built.c_str()));
    // The pipe and the server constants both spell "connected", so the value alone does not tell
    // which of the two is meant; the key it is stored under does.
    EXPECT_EQ(QJsonValue(QString::fromStdString(built)), QJsonValue(CorvantiValue_StatusServer_Connected));
}
