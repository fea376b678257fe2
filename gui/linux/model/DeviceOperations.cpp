// The device's operations through the bridge: the runner with its busy state, the row button,
// the menu operations, the description and the invites.

#include "model/Device.h"

#include "Alerts.h"
#include "bridge/CorvantiDll.h"
#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"
#include "model/Compression.h"
#include "model/JsonValues.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <QJsonDocument>

namespace {

// Undefined is spelled out because its variant would convert to an empty text, just as null does.
QString jsonLogText(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.isUndefined() ? QStringLiteral("undefined") : value.toVariant().toString();
}

QString errorLogText(const CVOperationError& error)
{
    return error.domain + QStringLiteral(" (") + QString::number(error.code) + QStringLiteral(") ") + jsonLogText(error.info);
}

QString resultError(const QJsonValue& result)
{
    return cvError(result.toObject()).toString();
}

} // namespace

QString Device::nodeId() const
{
    return m_node ? m_node->nodeId() : QString();
}

CorvantiDll* Device::bridge() const
{
    Model* owner = model();
    return owner ? owner->bridge() : nullptr;
}

// The enabled flag is the busy state: corvantiOp() clears it before an operation and sets it when
// the operation ends. Observers of the key are told first, then the main window is asked to
// redraw.
void Device::updateEnabled(bool enabled)
{
    changeValueForKey(ModelKey::enabled, [this, enabled] { m_enabled = enabled; });
    if (Model* owner = model())
        emit owner->redrawWindowRequested();
}

// Clears the last error first, so that an old message does not stand beside a new attempt. The
// empty sender means that no menu item chose anything; a connect from the button therefore goes
// out without compression parameters.
void Device::buttonClicked()
{
    setError(QString());
    switch (action()) {
    case Action::Connect:
        connectDevice(std::nullopt);
        break;
    case Action::Disconnect:
        disconnectDevice(std::nullopt);
        break;
    case Action::Forget:
        forgetDevice(std::nullopt);
        break;
    case Action::Lock:
        lockDevice(std::nullopt);
        break;
    case Action::Unlock:
        unlockDevice(std::nullopt);
        break;
    case Action::Decline:
        declineInvite(std::nullopt);
        break;
    case Action::None:
        break;
    }
}

CVOperation::Ptr Device::corvantiOp(const Start& start, const Handler& ok)
{
    return corvantiOp(start, ok, {}, QString());
}

// Runs one operation for the device and returns it, or an empty pointer when the device is busy or
// has no bridge. A result can still carry an error: Ok calls ok, a code found in handlers calls
// its handler, and another code sets unknownErrorText. These three paths do not enable the device
// again; the last callback does.
CVOperation::Ptr Device::corvantiOp(const Start& start, const Handler& ok, const ErrorHandlers& handlers,
                                    const QString& unknownErrorText)
{
    // One operation at a time: a second click or menu choice during a running one is dropped
    // without a log line or an error.
    if (!m_enabled)
        return {};
    // Taken before the operation starts, since its outcome may change what action() answers; start
    // and end then carry the same label in the log.
    const QString label = actionName(action());
    CVLogInfo("<{}> started: {}", label, description());
    CorvantiDll* dll = bridge();
    if (!dll) {
        // Only a device whose computer is gone has no way to the service.
        CVLogError("<{}> failed: {}, error = the device's computer is gone", label, description());
        return {};
    }
    // Has to come before subscribe(): were an outcome delivered during that call, a later
    // updateEnabled(false) would leave the device disabled.
    updateEnabled(false);
    CVOperation::Ptr operation = start(*dll);
    // The device is the callbacks' context: an outcome that comes after it is gone is dropped.
    operation->subscribe(
        this,
        [this, label, ok, handlers, unknownErrorText](const QJsonValue& result) {
            const QString error = resultError(result);
            if (error == CorvantiError_Ok) {
                CVLogInfo("<{}> done: {}", label, description());
                if (ok)
                    ok(*this);
                return;
            }
            const auto handler = handlers.constFind(error);
            if (handler != handlers.constEnd()) {
                CVLogWarning("<{}> failed: {}, json = {}", label, description(), jsonLogText(result));
                (*handler)(*this);
                return;
            }
            CVLogError("<{}> failed: {}, json = {}", label, description(), jsonLogText(result));
            setError(unknownErrorText);
        },
        [this, label, unknownErrorText](const CVOperationError& error) {
            CVLogError("<{}> failed: {}, error = {}", label, description(), errorLogText(error));
            setError(unknownErrorText);
            // This path enables the device itself; if the last callback follows, it sets the same
            // value again.
            updateEnabled(true);
        },
        [this] { updateEnabled(true); });
    return operation;
}

// The first argument of lock() is the wanted state. The device's own flag changes only when the
// service answers Ok, so a refusal leaves the flag as it was.
void Device::lockDevice(MenuItemTag)
{
    const QString device = m_deviceId, computer = nodeId();
    corvantiOp([=](CorvantiDll& dll) { return dll.lock(true, device, computer); },
               [](Device& self) { self.setLocked(true); });
}

void Device::unlockDevice(MenuItemTag)
{
    const QString device = m_deviceId, computer = nodeId();
    corvantiOp([=](CorvantiDll& dll) { return dll.lock(false, device, computer); },
               [](Device& self) { self.setLocked(false); });
}

// On Ok the status is set to Online here, without waiting for a record from the service. The empty
// handler table sends every other code to the disconnect text.
void Device::disconnectDevice(MenuItemTag)
{
    const QString device = m_deviceId, computer = nodeId();
    corvantiOp([=](CorvantiDll& dll) { return dll.disconnectDevice(device, computer); },
               [](Device& self) { self.setDeviceStatus(CorvantiValue_DeviceStatus_Online); }, {},
               Localizer::localizedStringForKey(QStringLiteral("disconnect-error")));
}

// Passes an empty ok handler, which corvantiOp() tests before calling: success is logged, and this
// method itself leaves the device's data unchanged.
void Device::forgetDevice(MenuItemTag)
{
    const QString device = m_deviceId, computer = nodeId();
    corvantiOp([=](CorvantiDll& dll) { return dll.forgetDevice(device, computer); }, {});
}

void Device::connectDevice(MenuItemTag sender)
{
    // Built once, at the first connect, and shared by all devices; this works because the alert
    // handler captures nothing and gets its device as an argument.
    static const ErrorHandlers noDriver = [] {
        const Handler alert = [](Device& self) {
            const Node* node = self.node();
            CVAlert::runNoDriverAlertUsb(true, node ? std::optional<QString>(node->name()) : std::nullopt);
        };
        return ErrorHandlers{{CorvantiError_NoDriver, alert}, {CorvantiError_DriverError, alert}};
    }();
    // Without a compression named by the sender the service applies the default parameters.
    const Compression* compression = sender ? Compression::compressionFromInteger(*sender) : nullptr;
    // Both a missing sender and a lookup that gives no compression end as nullopt here, so the
    // connect still goes ahead.
    const std::optional<QJsonObject> parameters =
        compression ? std::optional<QJsonObject>(compression->jsonValue()) : std::nullopt;
    const QString device = m_deviceId, computer = nodeId();
    corvantiOp([=](CorvantiDll& dll) { return dll.connectDevice(device, computer, parameters); },
               [](Device& self) { self.setDeviceStatus(CorvantiValue_DeviceStatus_Shared); }, noDriver,
               Localizer::localizedStringForKey(QStringLiteral("connect-error")));
}

void Device::changeCompression(MenuItemTag sender)
{
    const Compression* compression = sender ? Compression::compressionFromInteger(*sender) : nullptr;
    // Unlike in connectDevice(), a call without a compression stops here: there would be no
    // parameters to send.
    if (!compression)
        return;
    const QJsonObject parameters = compression->jsonValue();
    const QString device = m_deviceId, computer = nodeId();
    corvantiOp([=](CorvantiDll& dll) { return dll.changeParameters(parameters, device, computer); }, {});
}

// Bypasses corvantiOp(), so it neither waits for a running operation nor marks the device busy. A
// refusal is only logged.
void Device::setDescriptionText(const QString& text)
{
    CorvantiDll* dll = bridge();
    if (!dll)
        return;
    const QString description = text.isNull() ? QStringLiteral("") : text;
    // Stored only once the service took it: a refused description is not shown as the device's.
    dll->setDescription(description, m_deviceId, nodeId())->subscribe(this, [this, description](const QJsonValue& result) {
        const QString error = resultError(result);
        if (error == CorvantiError_Ok)
            setStoredDescriptionText(description);
        else
            CVLogError("error while describing {}: {}", this->description(), error);
    });
}

// Checks what can be answered locally before asking the service: the user's own address, then an
// invite already listed. The sent callback runs only on Ok, while outgoingInvites is announced
// after a success or a failure alike, unless the device went during the alert.
void Device::addInviteToEmail(const QString& email, std::function<void()> sent)
{
    Model* owner = model();
    CorvantiDll* dll = bridge();
    if (!owner || !dll)
        return;
    // Addresses that differ from the account's only in letter case still name the user.
    if (email.compare(owner->email(), Qt::CaseInsensitive) == 0) {
        CVAlert::runInviteAlert_cantInviteSelf();
        return;
    }
    // Works on a copy of the list, with an absent list read as empty. Since the match ignores
    // letter case, a second invite that differs only in capitals is stopped here.
    for (const QJsonValue& invite : m_outgoingInvites.value_or(QJsonArray())) {
        const QJsonObject entry = invite.toObject();
        if (cvInviteEmail(entry).toString().compare(email, Qt::CaseInsensitive) == 0) {
            CVAlert::runInviteAlreadyAddedAlert_user(email,
                                                     cvInviteStatus(entry).toString() == CorvantiValue_InviteStatus_Accepted);
            return;
        }
    }
    dll->addInvite(email, m_deviceId, nodeId())->subscribe(this, [this, email, sent = std::move(sent)](const QJsonValue& result) {
        const QString error = resultError(result);
        if (error == CorvantiError_UserNotFound) {
            // The alert runs a modal loop, in which the device may go.
            const QPointer<Device> alive(this);
            CVAlert::runInviteAlert_unknownUser(email);
            if (!alive)
                return;
        } else if (error != CorvantiError_Ok) {
            setError(Localizer::localizedStringForKey(QStringLiteral("device/invite-error")));
            CVLogError("error while inviting <{}>: {}", email, error);
        } else if (sent) {
            sent();
        }
        // The list itself changes with the computer's next record.
        changeValueForKey(ModelKey::outgoingInvites);
    });
}

// The row number serves only to find the invite's id at the time of the call. With invites A, B, C
// and index 1 the id of B is kept; if B stands in row 0 when the answer comes, it is still B that
// is removed.
void Device::deleteInviteAtIndex(qsizetype index)
{
    CorvantiDll* dll = bridge();
    const QJsonArray invites = m_outgoingInvites.value_or(QJsonArray());
    if (index < 0 || index >= invites.size()) {
        CVLogError("no invite in row {} of {} ({} invites)", index, description(), invites.size());
        return;
    }
    if (!dll)
        return;
    // jsonId() gives the number 17 and the text "17" the same form, so the comparison below holds
    // whichever type a later record uses.
    const QString inviteId = jsonId(cvInviteIdInvite(invites.at(index).toObject()));
    // Removed only once the service withdrew it: a refused withdrawal keeps the invite listed and
    // says so in the row, as a refused invite does.
    dll->deleteInvite(inviteId)->subscribe(this, [this, inviteId](const QJsonValue& result) {
        const QString error = resultError(result);
        if (error != CorvantiError_Ok) {
            setError(Localizer::localizedStringForKey(QStringLiteral("device/delete-invite-error")));
            CVLogError("error while deleting invite #{}: {}", inviteId, error);
            return;
        }
        if (!m_outgoingInvites)
            return;
        for (qsizetype i = 0; i < m_outgoingInvites->size(); ++i) {
            if (jsonId(cvInviteIdInvite(m_outgoingInvites->at(i).toObject())) == inviteId) {
                changeValueForKey(ModelKey::outgoingInvites, [this, i] { m_outgoingInvites->removeAt(i); });
                return;
            }
        }
    });
}

void Device::acceptInvite(MenuItemTag)
{
    CorvantiDll* dll = bridge();
    if (!dll)
        return;
    // Copied so that the log names the invite the request was made for, even if the device's field
    // changes before the answer.
    const QString inviteId = m_incomingInvite;
    dll->acceptInvite(inviteId)->subscribe(this, [this, inviteId](const QJsonValue& result) {
        const QString error = resultError(result);
        if (error != CorvantiError_Ok) {
            CVLogError("error while accepting invite #{}: {}", inviteId, error);
            return;
        }
        setIncomingInviteAccepted(true);
        changeValueForKey(ModelKey::buttonTitle);
    });
}

void Device::declineInvite(MenuItemTag)
{
    // The question runs a modal loop, in which the device may go.
    const QPointer<Device> alive(this);
    // Only an invite already accepted asks first; one still open is declined at once.
    if (m_incomingInviteAccepted) {
        const QString host = m_node ? m_node->host() : QString();
        const auto alert = CVAlert::alertWithTitle(
            Localizer::localizedStringForKey(QStringLiteral("delete-invite.alert/.title")),
            s(Localizer::localizedStringForKey(QStringLiteral("delete-invite.alert/.text")), "{email}", isolatedText(host)),
            Localizer::localizedStringForKey(QStringLiteral("delete-invite.alert/delete.button")),
            Localizer::localizedStringForKey(QStringLiteral("cancel.button")));
        // The order matters: runModal() has to return before alive is read, and no member may be
        // touched until both are tested.
        if (alert->runModal() != CVAlert::FirstButtonReturn || !alive)
            return;
    }
    // Fetched after the question, so a bridge that was replaced or lost during the modal loop is
    // not used.
    CorvantiDll* dll = bridge();
    if (!dll)
        return;
    dll->deleteInvite(m_incomingInvite)->subscribe(this, {});
}
