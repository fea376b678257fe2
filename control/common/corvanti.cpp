/*
 * Exports the C functions through which an application drives the controller. A typical call
 * fetches the controller, starting it if needed, refuses null pointers, converts the texts to
 * strings, checks them and passes the request on. A refused call returns 0 before anything is
 * requested; otherwise the caller gets the value that report_cmd_result makes of the controller's
 * answer. The default connection parameters are handled by the model directly, and events are
 * delivered through a callback or fetched from a queue.
 */
#include "corvanti.h"

#include "COM/ComportTools.h"
#include "Core/Logging.h"
#include "DllController.h"
#include "DllCore.h"
#include "DllModel.h"
#include "JSON/ValueText.h"
#include "corvanti_helper.h"

#include <initializer_list>
#include <memory>
#include <string>

using corvanti::Core::Logging::Logger;
using corvanti::control::CDllController;
using corvanti::control::CDllModel;
using corvanti::control::copy_result;
using corvanti::control::cvs_to_ascii;
using corvanti::control::cvs_to_utf8;
using corvanti::control::report_cmd_result;

namespace {

// Each entry point holds its own shared pointer, so the controller stays alive until the call
// returns even if the library drops its own pointer meanwhile.
typedef std::shared_ptr<CDllController> ControllerPtr;

// Limits in bytes of the copied text; a text of the limit or longer is refused.
const size_t kMaxEmailBytes = 256;
// The limit is exclusive, so the longest accepted password has 128 bytes.
const size_t kMaxPasswordBytes = 129;
const size_t kMaxNameBytes = 256;
const size_t kMaxDescriptionBytes = 256;

// The name by which a caller can address this computer without knowing its node id.
const char* const kLocalComputer = "local";

// The controller, started on the caller's thread when it is not yet; empty before
// InitCorvantiLib and after DeinitCorvantiLib.
ControllerPtr StartedController()
{
    ControllerPtr controller = corvanti::control::pController;
    // While the library is stopping, a controller that is not started stays so, as a late call
    // must not bring it up again. It is still returned, so callers cannot take a non-empty pointer
    // for a started controller.
    if (controller && !controller->IsStarted() && !corvanti::control::IsLibraryStopping())
        controller->Start();
    return controller;
}

// Run on the raw pointers before any of them is converted to a string. One null among the texts is
// enough to refuse the whole call.
bool AnyNull(std::initializer_list<const char*> texts)
{
    for (const char* text : texts) {
        if (!text)
            return true;
    }
    return false;
}

// Parameters text: empty means none (null); anything else must be a JSON object.
bool ParseParameters(const std::string& text, Json::Value& out)
{
    // Reset first, so that an empty text yields null whatever the caller's value held before.
    out = Json::Value();
    if (text.empty())
        return true;
    return corvanti::JSON::StringToValue(text, out) && out.isObject();
}

bool IsLocalComputer(const CDllController& controller, const std::string& computer)
{
    if (computer == kLocalComputer)
        return true;
    // The computer may also be named by its node id, which only the model can recognise. Without a
    // model just the literal "local" counts as this computer.
    std::shared_ptr<CDllModel> model = controller.GetModel();
    return model && model->IsLocalNodeId(computer);
}

}

extern "C" {

int CV_ConnectDeviceAsync(ID_VAR computer, ID_VAR device, ID_VAR parameters, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device, parameters}))
        return 0;
    Json::Value value;
    // An empty text passes and hands a null value to the controller, which means no parameters
    // were given; "[1]" or broken JSON ends the call here.
    if (!ParseParameters(cvs_to_ascii(parameters), value))
        return 0;
    return report_cmd_result(
        controller->ConnectDeviceAsync(cvs_to_ascii(computer), cvs_to_ascii(device), value, timeout));
}

int CV_DisconnectDeviceAsync(ID_VAR computer, ID_VAR device, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device}))
        return 0;
    return report_cmd_result(controller->DisconnectDeviceAsync(cvs_to_ascii(computer), cvs_to_ascii(device), timeout));
}

int CV_ChangeExistingConnectionParametersAsync(ID_VAR computer, ID_VAR device, ID_VAR parameters, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device, parameters}))
        return 0;
    Json::Value value;
    // Same rule as for a new connection: empty text goes on as null, anything else has to be an
    // object.
    if (!ParseParameters(cvs_to_ascii(parameters), value))
        return 0;
    return report_cmd_result(
        controller->ChangeConnectionParametersAsync(cvs_to_ascii(computer), cvs_to_ascii(device), value, timeout));
}

int CV_ForgetConnectionAsync(ID_VAR computer, ID_VAR device, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device}))
        return 0;
    return report_cmd_result(controller->ForgetConnectionAsync(cvs_to_ascii(computer), cvs_to_ascii(device), timeout));
}

int CV_MakeInviteAsync(ID_VAR computer, ID_VAR device, ID_VAR email, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device, email}))
        return 0;
    // Converted before it is measured, because the limit counts UTF-8 bytes and not characters:
    // 200 two-byte letters make 400 bytes and are refused.
    const std::string address = cvs_to_utf8(email);
    Logger log(__PRETTY_FUNCTION__, 0);
    if (address.empty()) {
        log.Info("empty email");
        return 0;
    }
    // An address of 255 bytes is the longest that passes.
    if (address.size() >= kMaxEmailBytes) {
        log.Info("error: email is too long.");
        return 0;
    }
    return report_cmd_result(
        controller->MakeInviteAsync(cvs_to_ascii(computer), cvs_to_ascii(device), address, timeout));
}

int CV_DeleteInviteAsync(ID_VAR invite, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({invite}))
        return 0;
    return report_cmd_result(controller->DeleteInviteAsync(cvs_to_ascii(invite), timeout));
}

int CV_AcceptInviteAsync(ID_VAR invite, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({invite}))
        return 0;
    return report_cmd_result(controller->AcceptInviteAsync(cvs_to_ascii(invite), timeout));
}

int CV_SetDeviceDescriptionAsync(ID_VAR computer, STR_VAR device, STR_VAR text, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device, text}))
        return 0;
    const std::string description = cvs_to_utf8(text);
    Logger log(__PRETTY_FUNCTION__, 0);
    // A description can be changed only for devices of this computer, named as "local" or by its
    // node id. An empty description is not refused here, unlike an empty email or computer name.
    if (!IsLocalComputer(*controller, cvs_to_ascii(computer))) {
        log.Info("error: attempt to change device description for non-local device");
        return 0;
    }
    if (description.size() >= kMaxDescriptionBytes) {
        log.Info("error: new device description is too long.");
        return 0;
    }
    // The device id is converted to UTF-8 here, as in CV_LockDeviceAsync, while the connection and
    // invite calls use cvs_to_ascii for it.
    return report_cmd_result(controller->SetDeviceDescriptionAsync(cvs_to_utf8(device), description, timeout));
}

int CV_LockDeviceAsync(ID_VAR computer, STR_VAR device, CV_BOOL lock, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device}))
        return 0;
    // Locking is limited to this computer's own devices, so the check comes before any command is
    // made.
    if (!IsLocalComputer(*controller, cvs_to_ascii(computer))) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("error: attempt to lock/unlock device for non-local device");
        return 0;
    }
    // Any non-zero value of lock means lock; 0 means unlock.
    return report_cmd_result(controller->LockDeviceAsync(cvs_to_utf8(device), lock != 0, timeout));
}

int CV_SetComportNameAsync(ID_VAR computer, STR_VAR device, STR_VAR name, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, device, name}))
        return 0;
    const std::string node = cvs_to_ascii(computer);
    const std::string portName = cvs_to_ascii(name);
    Logger log(__PRETTY_FUNCTION__, 0);
    // The reverse of the check in the description and lock calls: here the device must belong to
    // another computer, and the local one is refused.
    if (IsLocalComputer(*controller, node)) {
        log.Info("error: attempt to set_comport_name for local device");
        return 0;
    }
    // IsVComNameValid returns 0 for a valid name, so a non-zero result is the refusal. An empty
    // name skips the check and is passed on as it is.
    if (!portName.empty() && corvanti::IsVComNameValid(portName) != 0) {
        log.Info("error: attempt to set_comport_name to invalid name");
        return 0;
    }
    return report_cmd_result(controller->SetComportNameAsync(node, cvs_to_ascii(device), portName, timeout));
}

int CV_SetComputerNameAsync(ID_VAR computer, STR_VAR name, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer, name}))
        return 0;
    const std::string node = cvs_to_ascii(computer);
    const std::string newName = cvs_to_utf8(name);
    // Checked after the conversion, so that what counts is the text that would really be sent.
    // Both the computer and its new name must be non-empty.
    if (node.empty() || newName.empty())
        return 0;
    // Counts UTF-8 bytes, so a name in a non-Latin script reaches the limit with fewer characters.
    if (newName.size() >= kMaxNameBytes) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("error: new computer name is too long.");
        return 0;
    }
    return report_cmd_result(controller->SetComputerNameAsync(node, newName, timeout));
}

int CV_LogoutComputerAsync(ID_VAR computer, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({computer}))
        return 0;
    const std::string node = cvs_to_ascii(computer);
    // A non-null pointer can still hold an empty text, which names no computer.
    if (node.empty())
        return 0;
    return report_cmd_result(controller->LogoutComputerAsync(node, timeout));
}

int CV_LoginComputerAsync(STR_VAR email, STR_VAR password, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({email, password}))
        return 0;
    const std::string address = cvs_to_utf8(email);
    const std::string secret = cvs_to_utf8(password);
    if (address.empty() || secret.empty())
        return 0;
    // One log line serves both limits and does not say which text was too long; neither text is
    // written to the log.
    if (address.size() >= kMaxEmailBytes || secret.size() >= kMaxPasswordBytes) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("error: email or password is too long.");
        return 0;
    }
    return report_cmd_result(controller->LoginComputerAsync(address, secret, timeout));
}

int CV_ResetAllComputersAsync(STR_VAR email, STR_VAR password, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({email, password}))
        return 0;
    const std::string address = cvs_to_utf8(email);
    const std::string secret = cvs_to_utf8(password);
    // Both texts are required; the call is refused before the controller sees an incomplete pair.
    if (address.empty() || secret.empty())
        return 0;
    return report_cmd_result(controller->ResetAllNodesAsync(address, secret, timeout));
}

int CV_SetProxySettingsAsync(ID_VAR settings, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({settings}))
        return 0;
    Json::Value value;
    // Does not go through ParseParameters, because there is no meaning for "no settings" here: the
    // value has to be an object, and null is refused too.
    if (!corvanti::JSON::StringToValue(cvs_to_ascii(settings), value) || !value.isObject())
        return 0;
    return report_cmd_result(controller->SetProxySettingsAsync(value, timeout));
}

int CV_GetProxySettings(const char** settings, int timeout)
{
    ControllerPtr controller = StartedController();
    if (!controller || !settings)
        return 0;
    Json::Value value;
    // The caller's pointer is handed to copy_result only after the settings have arrived, so a
    // failed request does not touch it.
    if (!controller->GetProxySettingsSync(value, timeout))
        return 0;
    return copy_result(value, settings);
}

int CV_SetDefaultConnectParameters(ID_VAR parameters)
{
    ControllerPtr controller = StartedController();
    if (!controller || AnyNull({parameters}))
        return 0;
    std::shared_ptr<CDllModel> model = controller->GetModel();
    if (!model)
        return 0;
    // The model takes the text directly and no command is created, so the result is a plain 1 or 0
    // and not a command id.
    return model->SetDefaultConnectParameters(cvs_to_ascii(parameters)) ? 1 : 0;
}

int CV_GetDefaultConnectParameters(const char** parameters)
{
    ControllerPtr controller = StartedController();
    if (!controller || !parameters)
        return 0;
    std::shared_ptr<CDllModel> model = controller->GetModel();
    if (!model)
        return 0;
    const std::string text = model->GetDefaultConnectParameters();
    // Empty text means there is nothing to hand out: the call returns 0 and leaves the caller's
    // pointer as it was.
    if (text.empty())
        return 0;
    return copy_result(text, parameters);
}

int CV_SetEventCallback(CV_EVENT_CALLBACK callback)
{
    // Takes the controller without starting it. The callback has to be in place before
    // StartedController runs, or events raised during the start could be missed.
    ControllerPtr controller = corvanti::control::pController;
    if (!controller)
        return 0;
    controller->SetEventCallback(callback);
    StartedController();
    return 1;
}

int CV_EnableEventsQueue(CV_BOOL enable)
{
    ControllerPtr controller = corvanti::control::pController;
    if (!controller)
        return 0;
    // Set before the start for the same reason as the callback: events raised while starting
    // should already find the queue in its new state.
    controller->EnableEventsQueue(enable != 0);
    StartedController();
    return 1;
}

int CV_GetEvents(int max, const char** events)
{
    ControllerPtr controller = StartedController();
    if (!controller)
        return 0;
    const std::string text = controller->GetEvents(max);
    // 0 also stands for an empty queue, so a caller that polls cannot tell it from a library that
    // is not initialised.
    if (text.empty())
        return 0;
    // The events are taken out of the queue now, also when nobody receives them.
    if (events)
        copy_result(text, events);
    return 1;
}

}
