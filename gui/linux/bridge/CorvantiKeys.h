/*
 * Holds the vocabulary of the JSON that crosses the bridge. Each key constant has a small reader
 * that looks it up in a QJsonObject, and further constants name the values, events and result
 * codes to compare with. The readers check nothing: a missing member comes back as an undefined
 * QJsonValue, and the caller chooses the conversion and lives with its default. A reader looks at
 * one level only, so nested data is reached in steps, the outer object first.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

// The names of the members and values of the dictionaries that cross the bridge: events,
// computer records, command results, statuses, settings. The strings are those that the control
// library writes; compare by content (several constants share one string).

// Event
inline constexpr QLatin1String CorvantiKey_Event_Event{"event"};
// What "status" holds depends on the event: a dictionary in "status_changed", a text in
// "command_result". The separate constants for this one string show which is meant.
inline constexpr QLatin1String CorvantiKey_Event_Status{"status"};
// The same string as in computer records and command results; the constant's prefix tells which
// dictionary is being read.
inline constexpr QLatin1String CorvantiKey_Event_IdComp{"id_comp"};
inline constexpr QLatin1String CorvantiKey_Event_CompInfo{"comp_info"};
// Links a "command_result" to its operation: the number is the one that the library's asynchronous
// call returned.
inline constexpr QLatin1String CorvantiKey_Event_IdCmd{"id_cmd"};
// commandResult compares this with "finished" and uses any other text as the error's domain.
inline constexpr QLatin1String CorvantiKey_Event_CommandStatus{"status"};
inline constexpr QLatin1String CorvantiKey_Event_Parameters{"parameters"};
// Handed on unchanged with both success and failure of a command.
inline constexpr QLatin1String CorvantiKey_Event_Result{"result"};
inline constexpr QLatin1String CorvantiKey_Event_IdConnection{"id_connection"};
inline constexpr QLatin1String CorvantiKey_Event_IdDevice{"id_device"};
inline constexpr QLatin1String CorvantiKey_Event_ConnectionStatus{"status"};
// Read from the event itself for "misc_info"; invites, computer records and command parameters
// have an "email" of their own.
inline constexpr QLatin1String CorvantiKey_Event_Email{"email"};
inline constexpr QLatin1String CorvantiKey_Event_ServerVersion{"server_version"};
inline constexpr QLatin1String CorvantiKey_Event_Stats{"stats"};
inline constexpr QLatin1String CorvantiKey_Event_Reconnect{"reconnect"};
// Optional in "login_required".
inline constexpr QLatin1String CorvantiKey_Event_ServerError{"server_error"};
// The outer of two levels: the delegate is given the "banners" dictionary found inside this one.
inline constexpr QLatin1String CorvantiKey_Event_XBanners{"x_banners"};
// The string is longer than the constant's name suggests, which matters when searching logs for
// it.
inline constexpr QLatin1String CorvantiKey_Event_AutoConnect{"service_auto_connect"};
// An event without a name gives an empty string after toString(), matches no handler and is logged
// as unknown.
inline QJsonValue cvEvent(const QJsonObject& d) { return d.value(CorvantiKey_Event_Event); }
// For {"status": {"pipe": "connected"}} this returns the inner object, and cvPipe must be given
// that object; on the event itself cvPipe would find nothing.
inline QJsonValue cvEventStatus(const QJsonObject& d) { return d.value(CorvantiKey_Event_Status); }
inline QJsonValue cvEventIdComp(const QJsonObject& d) { return d.value(CorvantiKey_Event_IdComp); }
// The "computer_changed" handler applies toObject(), so a missing or malformed record reaches the
// delegate as an empty object instead of being skipped.
inline QJsonValue cvCompInfo(const QJsonObject& d) { return d.value(CorvantiKey_Event_CompInfo); }
// Has to be a JSON number: for {"id_cmd": "7"} toInt() gives 0, not 7, and the result would find
// no operation.
inline QJsonValue cvIdCmd(const QJsonObject& d) { return d.value(CorvantiKey_Event_IdCmd); }
// The same lookup as cvEventStatus, but here the caller expects a text.
inline QJsonValue cvCommandStatus(const QJsonObject& d) { return d.value(CorvantiKey_Event_CommandStatus); }
inline QJsonValue cvParameters(const QJsonObject& d) { return d.value(CorvantiKey_Event_Parameters); }
// Stays undefined when the event has no result, so an operation's observer can receive an
// undefined value.
inline QJsonValue cvResult(const QJsonObject& d) { return d.value(CorvantiKey_Event_Result); }
inline QJsonValue cvEventIdConnection(const QJsonObject& d) { return d.value(CorvantiKey_Event_IdConnection); }
inline QJsonValue cvEventIdDevice(const QJsonObject& d) { return d.value(CorvantiKey_Event_IdDevice); }
// The bridge does not unpack this one: the delegate gets the whole "connection_status" event and
// reads it there.
inline QJsonValue cvConnectionStatus(const QJsonObject& d) { return d.value(CorvantiKey_Event_ConnectionStatus); }
inline QJsonValue cvEventEmail(const QJsonObject& d) { return d.value(CorvantiKey_Event_Email); }
inline QJsonValue cvServerVersion(const QJsonObject& d) { return d.value(CorvantiKey_Event_ServerVersion); }
inline QJsonValue cvStats(const QJsonObject& d) { return d.value(CorvantiKey_Event_Stats); }
inline QJsonValue cvEventReconnect(const QJsonObject& d) { return d.value(CorvantiKey_Event_Reconnect); }
// Undefined means that the member is missing, while a JSON null is returned as null; isUndefined()
// and isNull() tell them apart.
inline QJsonValue cvServerError(const QJsonObject& d) { return d.value(CorvantiKey_Event_ServerError); }
// Test with isObject() before going deeper, as the "banner" handler does; it logs a malformed
// event and leaves the delegate alone.
inline QJsonValue cvXBanners(const QJsonObject& d) { return d.value(CorvantiKey_Event_XBanners); }
inline QJsonValue cvAutoConnect(const QJsonObject& d) { return d.value(CorvantiKey_Event_AutoConnect); }

// Status
inline constexpr QLatin1String CorvantiKey_Status_Pipe{"pipe"};
// The values named for it are the StatusServer constants below.
inline constexpr QLatin1String CorvantiKey_Status_Server{"server"};
inline constexpr QLatin1String CorvantiKey_Status_UsbDriver{"usb_driver"};
inline constexpr QLatin1String CorvantiKey_Status_SerialDriver{"serial_driver"};
// These four readers take the "status" dictionary of a "status_changed" event, which is what the
// delegate's corvantiService receives.
inline QJsonValue cvPipe(const QJsonObject& d) { return d.value(CorvantiKey_Status_Pipe); }
inline QJsonValue cvServer(const QJsonObject& d) { return d.value(CorvantiKey_Status_Server); }
inline QJsonValue cvUsbDriver(const QJsonObject& d) { return d.value(CorvantiKey_Status_UsbDriver); }
inline QJsonValue cvSerialDriver(const QJsonObject& d) { return d.value(CorvantiKey_Status_SerialDriver); }

// CompInfo
inline constexpr QLatin1String CorvantiKey_CompInfo_IdComp{"id_comp"};
inline constexpr QLatin1String CorvantiKey_CompInfo_CompName{"comp_name"};
inline constexpr QLatin1String CorvantiKey_CompInfo_Status{"status"};
inline constexpr QLatin1String CorvantiKey_CompInfo_Devices{"devices"};
inline constexpr QLatin1String CorvantiKey_CompInfo_Local{"local"};
inline constexpr QLatin1String CorvantiKey_CompInfo_ExternalIp{"external_ip"};
// The constant's name and its string differ: in a computer record the invite host is stored under
// "email".
inline constexpr QLatin1String CorvantiKey_CompInfo_InviteHost{"email"};
// Gives the same as cvEventIdComp on the same object; use the one that names the dictionary in
// hand.
inline QJsonValue cvCompInfoIdComp(const QJsonObject& d) { return d.value(CorvantiKey_CompInfo_IdComp); }
inline QJsonValue cvCompName(const QJsonObject& d) { return d.value(CorvantiKey_CompInfo_CompName); }
// Reads the computer's own status, not that of one of its devices, which is a "status" one level
// further down.
inline QJsonValue cvCompInfoStatus(const QJsonObject& d) { return d.value(CorvantiKey_CompInfo_Status); }
inline QJsonValue cvDevices(const QJsonObject& d) { return d.value(CorvantiKey_CompInfo_Devices); }
inline QJsonValue cvLocal(const QJsonObject& d) { return d.value(CorvantiKey_CompInfo_Local); }
inline QJsonValue cvExternalIp(const QJsonObject& d) { return d.value(CorvantiKey_CompInfo_ExternalIp); }
inline QJsonValue cvInviteHost(const QJsonObject& d) { return d.value(CorvantiKey_CompInfo_InviteHost); }

// Device
inline constexpr QLatin1String CorvantiKey_Device_IdDevice{"id_device"};
// One kind is named below, "usbdevice"; any other text has to be handled as not equal to it.
inline constexpr QLatin1String CorvantiKey_Device_Kind{"kind"};
inline constexpr QLatin1String CorvantiKey_Device_Name{"name"};
// Compare with the DeviceStatus values; "online" and "offline" occur there, while computers have
// their own "online" constant.
inline constexpr QLatin1String CorvantiKey_Device_Status{"status"};
inline constexpr QLatin1String CorvantiKey_Device_Description{"description"};
// Holds a nested dictionary for the Usb readers, as "com_info" does for cvOriginalName and
// "connect_info" for the ConnectInfo readers.
inline constexpr QLatin1String CorvantiKey_Device_UsbInfo{"usb_info"};
inline constexpr QLatin1String CorvantiKey_Device_ComInfo{"com_info"};
inline constexpr QLatin1String CorvantiKey_Device_ConnectInfo{"connect_info"};
inline constexpr QLatin1String CorvantiKey_Device_Locked{"locked"};
inline constexpr QLatin1String CorvantiKey_Device_Access{"access"};
inline constexpr QLatin1String CorvantiKey_Device_Invites{"invites"};
inline QJsonValue cvDeviceIdDevice(const QJsonObject& d) { return d.value(CorvantiKey_Device_IdDevice); }
inline QJsonValue cvKind(const QJsonObject& d) { return d.value(CorvantiKey_Device_Kind); }
inline QJsonValue cvDeviceName(const QJsonObject& d) { return d.value(CorvantiKey_Device_Name); }
inline QJsonValue cvDeviceStatus(const QJsonObject& d) { return d.value(CorvantiKey_Device_Status); }
inline QJsonValue cvDescription(const QJsonObject& d) { return d.value(CorvantiKey_Device_Description); }
// If the device has no such member, toObject() gives an empty object and every Usb reader then
// returns undefined, so a chain of readers needs no check between its steps.
inline QJsonValue cvUsbInfo(const QJsonObject& d) { return d.value(CorvantiKey_Device_UsbInfo); }
inline QJsonValue cvComInfo(const QJsonObject& d) { return d.value(CorvantiKey_Device_ComInfo); }
inline QJsonValue cvConnectInfo(const QJsonObject& d) { return d.value(CorvantiKey_Device_ConnectInfo); }
// With toBool() a missing member reads as false, and so does the text "true", since only a JSON
// boolean converts.
inline QJsonValue cvLocked(const QJsonObject& d) { return d.value(CorvantiKey_Device_Locked); }
// The value named for it is "allow"; anything else, a missing member included, compares unequal.
inline QJsonValue cvAccess(const QJsonObject& d) { return d.value(CorvantiKey_Device_Access); }
inline QJsonValue cvInvites(const QJsonObject& d) { return d.value(CorvantiKey_Device_Invites); }

// Invite
inline constexpr QLatin1String CorvantiKey_Invite_IdInvite{"id_invite"};
inline constexpr QLatin1String CorvantiKey_Invite_Email{"email"};
// Compare with the InviteStatus values, "created" and "accepted".
inline constexpr QLatin1String CorvantiKey_Invite_Status{"status"};
// The id that deleteInvite and acceptInvite expect; cvCmdResultIdInvite reads the same key from a
// command's result.
inline QJsonValue cvInviteIdInvite(const QJsonObject& d) { return d.value(CorvantiKey_Invite_IdInvite); }
inline QJsonValue cvInviteEmail(const QJsonObject& d) { return d.value(CorvantiKey_Invite_Email); }
inline QJsonValue cvInviteStatus(const QJsonObject& d) { return d.value(CorvantiKey_Invite_Status); }

// Com
inline constexpr QLatin1String CorvantiKey_Com_OriginalName{"original_name"};
inline QJsonValue cvOriginalName(const QJsonObject& d) { return d.value(CorvantiKey_Com_OriginalName); }

// Usb
inline constexpr QLatin1String CorvantiKey_Usb_Class{"class"};
inline constexpr QLatin1String CorvantiKey_Usb_SubClass{"sub_class"};
inline constexpr QLatin1String CorvantiKey_Usb_Protocol{"protocol"};
// Check the value's type before converting: toInt() turns a text into 0 without any sign of
// failure, which could pass for a real id.
inline constexpr QLatin1String CorvantiKey_Usb_IdVendor{"id_vendor"};
inline constexpr QLatin1String CorvantiKey_Usb_IdProduct{"id_product"};
inline constexpr QLatin1String CorvantiKey_Usb_IdRevision{"id_revision"};
inline constexpr QLatin1String CorvantiKey_Usb_UsbPort{"usb_port"};
inline QJsonValue cvClass(const QJsonObject& d) { return d.value(CorvantiKey_Usb_Class); }
inline QJsonValue cvSubClass(const QJsonObject& d) { return d.value(CorvantiKey_Usb_SubClass); }
inline QJsonValue cvProtocol(const QJsonObject& d) { return d.value(CorvantiKey_Usb_Protocol); }
inline QJsonValue cvIdVendor(const QJsonObject& d) { return d.value(CorvantiKey_Usb_IdVendor); }
inline QJsonValue cvIdProduct(const QJsonObject& d) { return d.value(CorvantiKey_Usb_IdProduct); }
inline QJsonValue cvIdRevision(const QJsonObject& d) { return d.value(CorvantiKey_Usb_IdRevision); }
inline QJsonValue cvUsbPort(const QJsonObject& d) { return d.value(CorvantiKey_Usb_UsbPort); }

// ConnectInfo
inline constexpr QLatin1String CorvantiKey_ConnectInfo_IdCompServer{"id_comp_server"};
inline constexpr QLatin1String CorvantiKey_ConnectInfo_IdCompClient{"id_comp_client"};
inline constexpr QLatin1String CorvantiKey_ConnectInfo_EmailClient{"email_client"};
inline constexpr QLatin1String CorvantiKey_ConnectInfo_IdConnection{"id_connection"};
inline constexpr QLatin1String CorvantiKey_ConnectInfo_IdRedirector{"id_redirector"};
inline constexpr QLatin1String CorvantiKey_ConnectInfo_IsUdp{"is_udp"};
// Stored as "compress", not "compression"; connection parameters use the same string.
inline constexpr QLatin1String CorvantiKey_ConnectInfo_Compression{"compress"};
inline constexpr QLatin1String CorvantiKey_ConnectInfo_Status{"status"};
inline QJsonValue cvIdCompServer(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_IdCompServer); }
inline QJsonValue cvIdCompClient(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_IdCompClient); }
inline QJsonValue cvEmailClient(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_EmailClient); }
// Same key as cvEventIdConnection, but for the nested dictionary instead of the event.
inline QJsonValue cvConnectInfoIdConnection(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_IdConnection); }
inline QJsonValue cvIdRedirector(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_IdRedirector); }
inline QJsonValue cvIsUdp(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_IsUdp); }
// The compression modes are named near the end, with "no" for none.
inline QJsonValue cvConnectInfoCompression(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_Compression); }
inline QJsonValue cvConnectInfoStatus(const QJsonObject& d) { return d.value(CorvantiKey_ConnectInfo_Status); }

// ConnStats
inline constexpr QLatin1String CorvantiKey_ConnStats_KbytesIn{"kbytes_in"};
inline constexpr QLatin1String CorvantiKey_ConnStats_KbytesOut{"kbytes_out"};
inline QJsonValue cvKbytesIn(const QJsonObject& d) { return d.value(CorvantiKey_ConnStats_KbytesIn); }
inline QJsonValue cvKbytesOut(const QJsonObject& d) { return d.value(CorvantiKey_ConnStats_KbytesOut); }

// XBanners
inline constexpr QLatin1String CorvantiKey_XBanners_Partial{"partial"};
// Lies beside "banners", not inside it, so it is read from the "x_banners" dictionary. The bridge
// passes on only "banners", so the delegate does not see this member.
inline constexpr QLatin1String CorvantiKey_XBanners_Banners{"banners"};
inline QJsonValue cvPartial(const QJsonObject& d) { return d.value(CorvantiKey_XBanners_Partial); }
// Takes the "x_banners" dictionary; given the whole event it would return undefined.
inline QJsonValue cvBanners(const QJsonObject& d) { return d.value(CorvantiKey_XBanners_Banners); }

// Banner
inline constexpr QLatin1String CorvantiKey_Banner_Text{"text"};
inline constexpr QLatin1String CorvantiKey_Banner_Url{"url"};
// The Banner keys are short, general words, so their readers give a meaningful answer only on a
// banner's own dictionary.
inline constexpr QLatin1String CorvantiKey_Banner_Severity{"severity"};
inline constexpr QLatin1String CorvantiKey_Banner_Valid{"valid"};
inline constexpr QLatin1String CorvantiKey_Banner_Condition{"condition"};
inline QJsonValue cvText(const QJsonObject& d) { return d.value(CorvantiKey_Banner_Text); }
inline QJsonValue cvUrl(const QJsonObject& d) { return d.value(CorvantiKey_Banner_Url); }
inline QJsonValue cvSeverity(const QJsonObject& d) { return d.value(CorvantiKey_Banner_Severity); }
// Undefined when missing, which toBool() turns into false; test isUndefined() first where a
// missing member must not count as a refusal.
inline QJsonValue cvValid(const QJsonObject& d) { return d.value(CorvantiKey_Banner_Valid); }
inline QJsonValue cvCondition(const QJsonObject& d) { return d.value(CorvantiKey_Banner_Condition); }

// Proxy
inline constexpr QLatin1String CorvantiKey_Proxy_ProxySettings{"proxy_settings"};
// Kept apart from "proxy_settings" because both dictionaries have a member called "enabled".
inline constexpr QLatin1String CorvantiKey_Proxy_ProxyAuth{"proxy_auth"};
inline QJsonValue cvProxySettings(const QJsonObject& d) { return d.value(CorvantiKey_Proxy_ProxySettings); }
inline QJsonValue cvProxyAuth(const QJsonObject& d) { return d.value(CorvantiKey_Proxy_ProxyAuth); }

// ProxySettings
inline constexpr QLatin1String CorvantiKey_ProxySettings_Enabled{"enabled"};
// From here on the strings carry a "proxy_" prefix that the constants' names leave out; "enabled"
// has none.
inline constexpr QLatin1String CorvantiKey_ProxySettings_Host{"proxy_host"};
inline constexpr QLatin1String CorvantiKey_ProxySettings_Port{"proxy_port"};
// Compare with the ProxySettingsType values "socks4", "socks5" and "http".
inline constexpr QLatin1String CorvantiKey_ProxySettings_Type{"proxy_type"};
inline constexpr QLatin1String CorvantiKey_ProxySettings_Dns{"proxy_dns"};
// Finds the same key as cvProxyAuthEnabled, so the object passed in decides whether the proxy's or
// the login's switch is read.
inline QJsonValue cvProxySettingsEnabled(const QJsonObject& d) { return d.value(CorvantiKey_ProxySettings_Enabled); }
inline QJsonValue cvHost(const QJsonObject& d) { return d.value(CorvantiKey_ProxySettings_Host); }
// A port given as text would become 0 through toInt(), so the type matters here too.
inline QJsonValue cvPort(const QJsonObject& d) { return d.value(CorvantiKey_ProxySettings_Port); }
inline QJsonValue cvType(const QJsonObject& d) { return d.value(CorvantiKey_ProxySettings_Type); }
inline QJsonValue cvDns(const QJsonObject& d) { return d.value(CorvantiKey_ProxySettings_Dns); }

// ProxyAuth
inline constexpr QLatin1String CorvantiKey_ProxyAuth_Enabled{"enabled"};
inline constexpr QLatin1String CorvantiKey_ProxyAuth_User{"proxy_user"};
// Spelled "passwd", while command parameters use "password"; code that picks out secrets by key
// has to know both.
inline constexpr QLatin1String CorvantiKey_ProxyAuth_Passwd{"proxy_passwd"};
inline QJsonValue cvProxyAuthEnabled(const QJsonObject& d) { return d.value(CorvantiKey_ProxyAuth_Enabled); }
inline QJsonValue cvUser(const QJsonObject& d) { return d.value(CorvantiKey_ProxyAuth_User); }
inline QJsonValue cvPasswd(const QJsonObject& d) { return d.value(CorvantiKey_ProxyAuth_Passwd); }

// ConnParams
inline constexpr QLatin1String CorvantiKey_ConnParams_Compression{"compress"};
// The same string as the event's "reconnect", here as a member of the connection parameters.
inline constexpr QLatin1String CorvantiKey_ConnParams_Reconnect{"reconnect"};
inline constexpr QLatin1String CorvantiKey_ConnParams_Crypt{"crypt"};
// Takes a parameters object like the one connectDevice and changeParameters send; a member left
// out is simply undefined.
inline QJsonValue cvConnParamsCompression(const QJsonObject& d) { return d.value(CorvantiKey_ConnParams_Compression); }
inline QJsonValue cvConnParamsReconnect(const QJsonObject& d) { return d.value(CorvantiKey_ConnParams_Reconnect); }
inline QJsonValue cvCrypt(const QJsonObject& d) { return d.value(CorvantiKey_ConnParams_Crypt); }

// CmdParams
inline constexpr QLatin1String CorvantiKey_CmdParams_Timeout{"timeout"};
inline constexpr QLatin1String CorvantiKey_CmdParams_Email{"email"};
inline constexpr QLatin1String CorvantiKey_CmdParams_Password{"password"};
// Not the same key as the event's "parameters": reading one in place of the other gives undefined.
inline constexpr QLatin1String CorvantiKey_CmdParams_Params{"params"};
inline QJsonValue cvTimeout(const QJsonObject& d) { return d.value(CorvantiKey_CmdParams_Timeout); }
inline QJsonValue cvCmdParamsEmail(const QJsonObject& d) { return d.value(CorvantiKey_CmdParams_Email); }
// The value is the password in plain text; log an object that contains it through maskedLogText,
// as the bridge does for its events.
inline QJsonValue cvPassword(const QJsonObject& d) { return d.value(CorvantiKey_CmdParams_Password); }
inline QJsonValue cvParams(const QJsonObject& d) { return d.value(CorvantiKey_CmdParams_Params); }

// CmdResult
inline constexpr QLatin1String CorvantiKey_CmdResult_Command{"command"};
// Compare with the result codes below. The time-out of a command is reported in the event's
// "status" instead.
inline constexpr QLatin1String CorvantiKey_CmdResult_Error{"error"};
inline constexpr QLatin1String CorvantiKey_CmdResult_UserEmail{"user_email"};
inline constexpr QLatin1String CorvantiKey_CmdResult_UserId{"user_id"};
inline constexpr QLatin1String CorvantiKey_CmdResult_IdInvite{"id_invite"};
inline constexpr QLatin1String CorvantiKey_CmdResult_IdComp{"id_comp"};
inline QJsonValue cvCommand(const QJsonObject& d) { return d.value(CorvantiKey_CmdResult_Command); }
// Expects the result object, so from an event it takes two steps: cvResult first, then this on its
// toObject().
inline QJsonValue cvError(const QJsonObject& d) { return d.value(CorvantiKey_CmdResult_Error); }
inline QJsonValue cvUserEmail(const QJsonObject& d) { return d.value(CorvantiKey_CmdResult_UserEmail); }
inline QJsonValue cvUserId(const QJsonObject& d) { return d.value(CorvantiKey_CmdResult_UserId); }
inline QJsonValue cvCmdResultIdInvite(const QJsonObject& d) { return d.value(CorvantiKey_CmdResult_IdInvite); }
// Undefined for a result without a computer id; toString() would make that an empty string, so
// check before using it as an id.
inline QJsonValue cvCmdResultIdComp(const QJsonObject& d) { return d.value(CorvantiKey_CmdResult_IdComp); }

// StatusPipe
inline constexpr QLatin1String CorvantiValue_StatusPipe_Connected{"connected"};
inline constexpr QLatin1String CorvantiValue_StatusPipe_Disconnected{"disconnected"};

// StatusServer
inline constexpr QLatin1String CorvantiValue_StatusServer_Connected{"connected"};
// Also the name of an event; here it is the value of a status member.
inline constexpr QLatin1String CorvantiValue_StatusServer_LoginRequired{"login_required"};
inline constexpr QLatin1String CorvantiValue_StatusServer_UpgradeRequired{"server_upgrade_required"};

// CompInfoStatus
inline constexpr QLatin1String CorvantiValue_CompInfoStatus_Online{"online"};
// Among the values of a computer's status, so a "computer_changed" event can report a removal too.
inline constexpr QLatin1String CorvantiValue_CompInfoStatus_Deleted{"deleted"};

// CompInfoExternalIp
inline constexpr QLatin1String CorvantiValue_CompInfoExternalIp_Confirmed{"confirmed"};

// DeviceKind
inline constexpr QLatin1String CorvantiValue_DeviceKind_Usbdevice{"usbdevice"};

// DeviceStatus
inline constexpr QLatin1String CorvantiValue_DeviceStatus_Offline{"offline"};
// Equal in content to the computer's "online"; the separate constant keeps device code readable.
inline constexpr QLatin1String CorvantiValue_DeviceStatus_Online{"online"};
inline constexpr QLatin1String CorvantiValue_DeviceStatus_Shared{"shared"};
inline constexpr QLatin1String CorvantiValue_DeviceStatus_Virtual{"virtual"};

// InviteStatus
inline constexpr QLatin1String CorvantiValue_InviteStatus_Created{"created"};
// Values match exactly or not at all: "Accepted" would not equal this.
inline constexpr QLatin1String CorvantiValue_InviteStatus_Accepted{"accepted"};

// ProxySettingsType
inline constexpr QLatin1String CorvantiValue_ProxySettingsType_Socks4{"socks4"};
inline constexpr QLatin1String CorvantiValue_ProxySettingsType_Socks5{"socks5"};
inline constexpr QLatin1String CorvantiValue_ProxySettingsType_Http{"http"};

// event names
inline constexpr QLatin1String CorvantiEvent_LoginRequired{"login_required"};
// makeEventHandlers uses these names as its keys. A new event needs a constant here and an entry
// there, or the bridge logs it as unknown and drops it.
inline constexpr QLatin1String CorvantiEvent_StatusChanged{"status_changed"};
inline constexpr QLatin1String CorvantiEvent_ComputerChanged{"computer_changed"};
// The one event that ends a waiting operation; the delegate never sees it.
inline constexpr QLatin1String CorvantiEvent_CommandResult{"command_result"};
inline constexpr QLatin1String CorvantiEvent_ConnectionStatus{"connection_status"};
inline constexpr QLatin1String CorvantiEvent_MiscInfo{"misc_info"};
inline constexpr QLatin1String CorvantiEvent_Banner{"banner"};

// result codes
inline constexpr QLatin1String CorvantiError_Ok{"OK"};
// Codes come in lower case and in capitals, and comparison is case-sensitive, so copy each exactly
// as it is written.
inline constexpr QLatin1String CorvantiError_NoDriver{"no_driver"};
inline constexpr QLatin1String CorvantiError_DriverError{"driver_error"};
inline constexpr QLatin1String CorvantiError_BadCertificate{"bad_certificate"};
inline constexpr QLatin1String CorvantiError_WrongLocalTime{"wrong_local_time"};
inline constexpr QLatin1String CorvantiError_HttpConnectionError{"http_connection_error"};
inline constexpr QLatin1String CorvantiError_UserNotFound{"user_not_found"};
inline constexpr QLatin1String CorvantiError_NameExist{"name_exist"};
// From here on the codes are in capitals, as "OK" is.
inline constexpr QLatin1String CorvantiError_CONFIRM_REQUIRED{"CONFIRM_REQUIRED"};
inline constexpr QLatin1String CorvantiError_NOT_REGISTERED{"NOT_REGISTERED"};
inline constexpr QLatin1String CorvantiError_WRONG_PASSWORD{"WRONG_PASSWORD"};
inline constexpr QLatin1String CorvantiError_NODE_EXISTS{"NODE_EXISTS"};
inline constexpr QLatin1String CorvantiError_PERMISSION_DENIED{"PERMISSION_DENIED"};

// command statuses
inline constexpr QLatin1String CorvantiCmdStatus_Timeout{"timeout"};
// The only status that commandResult treats as success. It says that the command ran to its end;
// the result that comes with it may still carry an error code.
inline constexpr QLatin1String CorvantiCmdStatus_Finished{"finished"};

// connection statuses
inline constexpr QLatin1String CorvantiConnStatus_Connecting{"connecting"};
// These belong to "connection_status" events and are separate from the command statuses, although
// both are stored under "status".
inline constexpr QLatin1String CorvantiConnStatus_Done{"done"};
inline constexpr QLatin1String CorvantiConnStatus_Aborted{"aborted"};
inline constexpr QLatin1String CorvantiConnStatus_Sharing{"sharing"};
inline constexpr QLatin1String CorvantiConnStatus_Disconnecting{"disconnecting"};

// compression modes
inline constexpr QLatin1String CorvantiCompression_No{"no"};
// A text, not a boolean: toBool() gives false for every mode, so compare the string.
inline constexpr QLatin1String CorvantiCompression_Lz4{"lz4"};
inline constexpr QLatin1String CorvantiCompression_Zlib{"zlib"};
inline constexpr QLatin1String CorvantiCompression_Bestsize{"bestsize"};
inline constexpr QLatin1String CorvantiCompression_Bestspeed{"bestspeed"};

// device access
inline constexpr QLatin1String CorvantiAccess_Allow{"allow"};

// text booleans
inline constexpr QLatin1String CorvantiStrBool_False{"false"};
// For members that carry a boolean as text. QJsonValue("true").toBool() is false, because a string
// does not convert; compare with this constant instead.
inline constexpr QLatin1String CorvantiStrBool_True{"true"};

// user defaults
inline constexpr QLatin1String CVUserDefaults_showNodeId{"showNodeId"};
// A setting stored under this text is found again only under the same text, so changing the string
// would leave saved choices behind.
inline constexpr QLatin1String CVUserDefaults_showOfflineNodes{"showOfflineNodes"};
inline constexpr QLatin1String CVUserDefaults_showTraffic{"showTraffic"};
