/*
 * Starts the application's operations as asynchronous commands. An operation checks its input,
 * collects the fields its record will show, and gives StartAsyncCommand a function that does the
 * sending. StartAsyncCommand enters the record in the command table, sends under the new id, and
 * takes the record out again if the send fails. The result is the command's id, or 0 if nothing
 * was started; the outcome follows later through SetCmdResult or SetCmdTimeout. Where the record
 * and the sent message need different values, both are prepared before the start.
 */
#include "DllController.h"

#include "COM/ComportTools.h"
#include "Commands/CCommandManager.h"
#include "ConnectParameters.h"
#include "ControlProtocol.h"
#include "Core/Logging.h"
#include "DllModel.h"
#include "JSON/PasswordMasking.h"
#include "JSON/ValueText.h"
#include "LoginFsm.h"
#include "ProxySettings.h"

namespace corvanti { namespace control {

using Core::Logging::Logger;
namespace param = control_protocol::param;
namespace value = control_protocol::value;

namespace {

// The operations' names, as the records and the application know them.
namespace op {
// These texts are stored as the record's command name. SetCmdResult recognises SetProxySettings
// and LogoutComputer by them, so a change to either must be made there as well.
const char* const ConnectDevice = "ConnectDevice";
const char* const DisconnectDevice = "DisconnectDevice";
const char* const ChangeConnectionParameters = "ChangeConnectionParameters";
const char* const ForgetConnection = "ForgetConnection";
const char* const AddInvite = "AddInvite";
const char* const DelInvite = "DelInvite";
const char* const AcceptInvite = "AcceptInvite";
const char* const SetDeviceDescription = "SetDeviceDescription";
const char* const LockDevice = "LockDevice";
const char* const SetComportName = "SetComportName";
const char* const SetComputerName = "SetComputerName";
const char* const LogoutComputer = "LogoutComputer";
const char* const LoginComputer = "LoginComputer";
const char* const SetProxySettings = "SetProxySettings";
}

// The application's word for its own computer. ResolveNodeId turns it into a node id; operations
// that do not call it pass the word on unchanged.
const char* const kLocalComputer = "local";
// ConnectDeviceAsync compares exactly 4 characters with this prefix, so its length and that number
// must change together.
const char* const kSerialPortPrefix = "COM/";

// Must match the names read back by the command table.
const char* const kPrivateNodeId = "node_id";
const char* const kPrivateProxy = "proxy";

// The object test comes first because JsonCpp's isMember must not be called on a text, number or
// array. A member that is present but null still counts as present.
bool HasMember(const Json::Value& value, const char* key)
{
    return value.isObject() && value.isMember(key);
}

Json::Value Object()
{
    return Json::Value(Json::objectValue);
}

}

// Returns 0 without a link, a command manager or a model; without a model TakeNextEvent hands out
// nothing, so the completion could not be read. The function in send is called before this method
// returns, which is why the operations may let it capture their local variables by reference.
// Keeping it for later would leave those references dangling.
int CDllController::StartAsyncCommand(const char* name, int timeout, Json::Value fields, const AsyncSend& send,
                                     const Json::Value& hidden)
{
    // Held in local pointers, so the link and the manager stay alive during the send even if the
    // controller lets go of them meanwhile.
    std::shared_ptr<JSON::Connection> connection = GetConnection();
    boost::shared_ptr<CCommandManager> manager = GetCommandManager();
    if (!connection || !manager || !GetModel())
        return 0;
    // The record must exist before the send: the answer may come on another thread at once, and
    // SetCmdResult drops an answer whose id it does not know.
    const int id = CreateAsyncCommand(name, timeout, std::move(fields), hidden);
    return ConfirmAsyncCommandStarted(id, send(connection, *manager, id));
}

// Gives an empty text for "local" when there is no model. Callers treat an empty node id as a
// reason not to start, which also covers an empty computer argument.
std::string CDllController::ResolveNodeId(const std::string& computer) const
{
    if (computer != kLocalComputer)
        return computer;
    std::shared_ptr<CDllModel> model = GetModel();
    return model ? model->GetLocalNodeId() : std::string();
}

// Compression and reconnect come from the parameters if given there, otherwise from defaults. The
// record keeps the compression alias the application knows, while the request carries the real
// name it converts to.
int CDllController::ConnectDeviceAsync(const std::string& computer, const std::string& device,
                                       const Json::Value& parameters, int timeout)
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (!model)
        return 0;
    std::string alias;
    // An explicit choice wins, even for a serial port. Without one, the device "COM/3" gets
    // compress_none because its first 4 characters match the prefix, and a device such as "1234"
    // gets the model's default. A device text shorter than the prefix simply does not match.
    if (HasMember(parameters, param::compress))
        alias = JSON::AnyValueText(parameters[param::compress]);
    else if (device.compare(0, 4, kSerialPortPrefix) == 0)
        alias = value::compress_none;  // a serial port gains nothing from compression
    else
        alias = model->GetDefaultCompress();
    const std::string reconnect = HasMember(parameters, param::reconnect)
                                      ? JSON::AnyValueText(parameters[param::reconnect])
                                      : model->GetDefaultReconnect();
    // Encryption is not taken from the parameters: crypt_ssl is requested for each connection made
    // here.
    ConnectParameters::Ptr request =
        ConnectParameters::Create(device, computer, model->GetLocalNodeId(), protocol::ConvertCompressAliasToReal(alias),
                                  value::crypt_ssl, reconnect);

    Json::Value fields = Object();
    fields[param::id_device] = device;
    fields[param::id_comp_server] = computer;
    fields[param::compress] = alias;
    return StartAsyncCommand(op::ConnectDevice, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_Connect(link, request, timeout, id);
    });
}

// The service is told the connection's id, not the device, so the id is looked up first. If the
// model knows no connection for this pair, nothing is started and no record is made.
int CDllController::DisconnectDeviceAsync(const std::string& computer, const std::string& device, int timeout)
{
    std::shared_ptr<CDllModel> model = GetModel();
    const std::string connectionId = model ? model->GetConnectionIdByDevice(computer, device) : std::string();
    if (connectionId.empty())
        return 0;

    Json::Value fields = Object();
    fields[param::id_device] = device;
    fields[param::id_comp_server] = computer;
    fields[param::id_connection] = connectionId;
    return StartAsyncCommand(op::DisconnectDevice, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_Disconnect(link, connectionId, timeout, id);
    });
}

// Works only on a connection that the model reports as the caller's own.
int CDllController::ChangeConnectionParametersAsync(const std::string& computer, const std::string& device,
                                                    const Json::Value& parameters, int timeout)
{
    std::shared_ptr<CDllModel> model = GetModel();
    const std::string connectionId = model ? model->GetConnectionIdByDevice(computer, device) : std::string();
    // The order of the tests matters: without a model connectionId is empty, so the model pointer
    // is not used.
    if (connectionId.empty() || !model->IsMyConnection(computer, device))
        return 0;

    // Changes a copy, and only its compression member if there is one; the other parameters go on
    // as given. Unlike in ConnectDeviceAsync, the record here shows the converted name, since the
    // same value is stored and sent.
    Json::Value converted = parameters;
    if (HasMember(converted, param::compress))
        converted[param::compress] =
            protocol::ConvertCompressAliasToReal(JSON::AnyValueText(converted[param::compress]));

    Json::Value fields = Object();
    fields[param::id_connection] = connectionId;
    fields[param::params] = converted;
    return StartAsyncCommand(op::ChangeConnectionParameters, timeout, std::move(fields),
                             [&](const Link& link, CCommandManager& manager, int id) {
                                 return manager.SendCommand_ChangeConnectionParameters(link, connectionId, converted,
                                                                                       timeout, id);
                             });
}

// Needs no connection id: computer and device are sent as given, so this also works when the model
// has no connection for them.
int CDllController::ForgetConnectionAsync(const std::string& computer, const std::string& device, int timeout)
{
    Json::Value fields = Object();
    fields[param::id_comp_server] = computer;
    fields[param::id_device] = device;
    return StartAsyncCommand(op::ForgetConnection, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_ForgetConnection(link, computer, device, timeout, id);
    });
}

int CDllController::MakeInviteAsync(const std::string& computer, const std::string& device, const std::string& email,
                                    int timeout)
{
    // The node id is what gets sent, while the record keeps the computer as the application wrote
    // it. For "local" the two differ, and the application can match the event to its own call.
    const std::string nodeId = ResolveNodeId(computer);
    if (nodeId.empty())
        return 0;

    Json::Value fields = Object();
    fields[param::id_comp] = computer;
    fields[param::id_device] = device;
    fields[param::email] = email;
    return StartAsyncCommand(op::AddInvite, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_AddInvite(link, nodeId, device, email, timeout, id);
    });
}

int CDllController::DeleteInviteAsync(const std::string& inviteId, int timeout)
{
    Json::Value fields = Object();
    fields[param::id_invite] = inviteId;
    return StartAsyncCommand(op::DelInvite, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_DelInvite(link, inviteId, timeout, id);
    });
}

int CDllController::AcceptInviteAsync(const std::string& inviteId, int timeout)
{
    Json::Value fields = Object();
    fields[param::id_invite] = inviteId;
    return StartAsyncCommand(op::AcceptInvite, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_AcceptInvite(link, inviteId, timeout, id);
    });
}

int CDllController::SetDeviceDescriptionAsync(const std::string& device, const std::string& text, int timeout)
{
    Json::Value fields = Object();
    fields[param::id_device] = device;
    fields[param::description] = text;
    return StartAsyncCommand(op::SetDeviceDescription, timeout, std::move(fields),
                             [&](const Link& link, CCommandManager& manager, int id) {
                                 return manager.SendCommand_SetDeviceDescription(link, device, text, timeout, id);
                             });
}

int CDllController::LockDeviceAsync(const std::string& device, bool lock, int timeout)
{
    Json::Value fields = Object();
    fields[param::id_device] = device;
    fields[param::locked] = lock;
    return StartAsyncCommand(op::LockDevice, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_LockDevice(link, device, lock, timeout, id);
    });
}

// An empty name skips the validity check and is sent as it is. For other names IsVComNameValid
// must return 0, which here means valid.
int CDllController::SetComportNameAsync(const std::string& computer, const std::string& device,
                                        const std::string& name, int timeout)
{
    if (!name.empty() && corvanti::IsVComNameValid(name) != 0) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("can't set invalid com port name '%s'", name.c_str());
        return 0;
    }
    Json::Value fields = Object();
    fields[param::id_comp] = computer;
    fields[param::id_device] = device;
    fields[param::name] = name;
    return StartAsyncCommand(op::SetComportName, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_SetComportName(link, computer, device, name, timeout, id);
    });
}

int CDllController::SetComputerNameAsync(const std::string& computer, const std::string& name, int timeout)
{
    // Resolved before the start, so an unknown local node ends the call without using up a command
    // id.
    const std::string nodeId = ResolveNodeId(computer);
    if (nodeId.empty())
        return 0;

    Json::Value fields = Object();
    fields[param::id_comp] = computer;
    fields[param::comp_name] = name;
    return StartAsyncCommand(op::SetComputerName, timeout, std::move(fields), [&](const Link& link, CCommandManager& manager, int id) {
        return manager.SendCommand_SetComputerName(link, nodeId, name, timeout, id);
    });
}

// The node id is needed twice: for the message now, and for removing the node from the model once
// the answer is "OK".
int CDllController::LogoutComputerAsync(const std::string& computer, int timeout)
{
    const std::string nodeId = ResolveNodeId(computer);
    if (nodeId.empty())
        return 0;

    Json::Value fields = Object();
    fields[param::id_comp] = computer;
    // The record shows "local" as the application gave it; the logout forgets the node it named.
    Json::Value hidden = Object();
    // Take "local" standing for a node "n1": the record shows "local", but OnLogoutNode receives
    // "n1". Without this member SetCmdResult would fall back to the record's computer field and
    // ask the model to remove "local".
    hidden[kPrivateNodeId] = nodeId;
    return StartAsyncCommand(
        op::LogoutComputer, timeout, std::move(fields),
        [&](const Link& link, CCommandManager& manager, int id) {
            return manager.SendCommand_DeleteNode(link, nodeId, timeout, id);
        },
        hidden);
}

// The login state machine does the sending, so the link and manager handed to the function are not
// used, though StartAsyncCommand still requires both. The password goes only to the state machine;
// the record holds just the email.
int CDllController::LoginComputerAsync(const std::string& email, const std::string& password, int timeout)
{
    if (!CheckEmailPasswd(email, password) || !m_loginFsm)
        return 0;

    Json::Value fields = Object();
    fields[param::email] = email;
    return StartAsyncCommand(op::LoginComputer, timeout, std::move(fields), [&](const Link&, CCommandManager&, int id) {
        return m_loginFsm->StartLoginProcess(email, password, timeout, id);
    });
}

// Three forms of the settings are made: the converted record to send, a masked copy for the
// application, and the unmasked original for the completion.
int CDllController::SetProxySettingsAsync(const Json::Value& settings, int timeout)
{
    if (!settings.isObject())
        return 0;  // settings are an object; anything else would be read as the defaults
    ProxySettings::Ptr record = ProxySettings::JsonToProxySettings(settings);

    // The record goes back to the application in the command's event: never with the password.
    Json::Value fields = settings;
    // Masks the copy only. The argument itself must stay intact, because it is stored as the
    // hidden value below.
    JSON::MaskPasswords(fields);
    Json::Value hidden = Object();
    // After an "OK" SetCmdResult passes this to OnProxySettingsAnswer, and GetProxySettingsSync
    // can then report the new settings. Taking the masked copy instead would make the mask the
    // remembered password.
    hidden[kPrivateProxy] = settings;
    return StartAsyncCommand(
        op::SetProxySettings, timeout, std::move(fields),
        [&](const Link& link, CCommandManager& manager, int id) {
            return manager.SendCommand_SetProxySettings(link, record, timeout, id);
        },
        hidden);
}

} }
