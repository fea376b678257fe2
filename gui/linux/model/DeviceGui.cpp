// Display side of a device: icon, description, status line and colour, the row's buttons and
// the enabled state of its menu items.

#include "model/Device.h"

#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"
#include "model/Compression.h"
#include "model/Connection.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <QHash>

namespace {

constexpr quint32 kErrorColor = 0xFD7B7B;
constexpr quint32 kConnectedColor = 0x118AFB;
constexpr quint32 kIdleColor = 0x9C9C9C;

using StatusTable = QHash<QString, QString>;

// A status left out of the entries has no text: value() then returns a null string, and
// makeStatus() falls back to another text.
StatusTable localizedTable(std::initializer_list<std::pair<QLatin1String, const char*>> entries)
{
    StatusTable table;
    for (const auto& [status, key] : entries)
        table.insert(status, Localizer::localizedStringForKey(QString::fromLatin1(key)));
    return table;
}

// Texts by connection status, looked up once for the life of the process.
struct StatusTables
{
    // The table is picked by Device::connected(), not by the connection's status. "done" is found
    // only in notConnected, so a shared device whose connection is "done" gets no text here and
    // shows connectedTo() instead.
    StatusTable connected;
    StatusTable notConnected;
};

// The texts are fetched on the first call, so the localizer has to be ready before any status is
// asked for.
const StatusTables& localStatusTables()
{
    static const StatusTables tables{
        localizedTable({{CorvantiConnStatus_Disconnecting, "device-status-disconnecting"},
                        {CorvantiConnStatus_Aborted, "device-status-disconnected"},
                        {CorvantiConnStatus_Sharing, "device-status-sharing"}}),
        localizedTable({{CorvantiConnStatus_Connecting, "device-status-connecting-local"},
                        {CorvantiConnStatus_Done, "device-status-connected"}}),
    };
    return tables;
}

// Differs from the local tables in the texts for "sharing" and "connecting", which are seen here
// from the client's side.
const StatusTables& remoteStatusTables()
{
    static const StatusTables tables{
        localizedTable({{CorvantiConnStatus_Disconnecting, "device-status-disconnecting"},
                        {CorvantiConnStatus_Aborted, "device-status-disconnected"},
                        {CorvantiConnStatus_Sharing, "device-status-attaching"}}),
        localizedTable({{CorvantiConnStatus_Connecting, "device-status-connecting-remote"},
                        {CorvantiConnStatus_Done, "device-status-connected"}}),
    };
    return tables;
}

// Makes an empty text absent, so that join() is not handed an empty part to separate.
std::optional<QString> present(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString Device::imageName() const
{
    return {};
}

QString Device::makeDescriptionText() const
{
    return {};
}

QString Device::image() const
{
    const Node* client = m_connection ? m_connection->node() : nullptr;
    // A connection whose client is unknown does not dim the icon. With the base name "usb", a
    // locked device gives "usb-1"; a plain device has no base name and gives just "-1".
    const bool dimmed =
        m_locked || m_deviceStatus == CorvantiValue_DeviceStatus_Offline || (client && !client->local());
    const QString name = imageName() + (dimmed ? QStringLiteral("-1") : QString());
    const bool local = m_node && m_node->local();
    // The two letters stand for locked or unlocked (L, U) and for a device of the local or of
    // another computer (L, R).
    CVLogVerbose("image is set to '{}': {} {}{} {}", name, description(), m_locked ? 'L' : 'U', local ? 'L' : 'R',
                 m_deviceStatus);
    return name;
}

QString Device::descriptionText() const
{
    if (!m_descriptionText.isEmpty())
        return m_descriptionText;
    const QString text = makeDescriptionText();
    if (!text.isEmpty() || (m_node && m_node->local()))
        return text;
    return QStringLiteral(" ");
}

QString Device::makeStatus() const
{
    const bool local = m_node && m_node->local();
    // The lock hides any other state of a local device. For a remote one m_locked is not looked at
    // here.
    if (local && m_locked)
        return Localizer::localizedStringForKey(QStringLiteral("device-status-locked"));
    const QString connectionStatus = m_connection ? m_connection->status() : QString();
    if (!local && m_deviceStatus == CorvantiValue_DeviceStatus_Offline) {
        return Localizer::localizedStringForKey(connectionStatus == CorvantiConnStatus_Done
                                                    ? QStringLiteral("device-status-offline")
                                                    : QStringLiteral("device/status:invite-offline"));
    }
    const StatusTables& tables = local ? localStatusTables() : remoteStatusTables();
    const QString text = (connected() ? tables.connected : tables.notConnected).value(connectionStatus);
    // Not shared: an unknown or missing connection status reads as available.
    if (!connected())
        return text.isEmpty() ? Localizer::localizedStringForKey(QStringLiteral("device-status-available")) : text;
    // The connection's own status text goes first. Without one the row says who uses the device,
    // and the traffic follows in either case when there is some.
    const QString first = text.isEmpty() && m_connection ? m_connection->connectedTo() : text;
    const QString traffic = m_connection ? m_connection->traffic() : QString();
    return join(present(first), present(traffic), QStringLiteral(" ")).value_or(QString());
}

QString Device::status() const
{
    if (!m_error.isNull())
        return m_error;
    const QString text = makeStatus();
    // A shared device without a connection has no text at all; the null becomes an empty string,
    // so this getter's result is non-null.
    return text.isNull() ? QStringLiteral("") : text;
}

quint32 Device::statusColor() const
{
    // A lock takes the error colour even without an error, and comes before the connected colour.
    if (!m_error.isNull() || m_locked)
        return kErrorColor;
    return connected() ? kConnectedColor : kIdleColor;
}

QString Device::buttonTitle() const
{
    const char* key = nullptr;
    switch (action()) {
    case Action::Connect:
        key = "connect-button";
        break;
    case Action::Disconnect:
        key = "disconnect-button";
        break;
    case Action::Forget:
        key = "forget-button";
        break;
    case Action::Lock:
        key = "lock-button";
        break;
    case Action::Unlock:
        key = "unlock-button";
        break;
    case Action::Decline:
        key = "device/invite/decline.button";
        break;
    case Action::None:
        // Leaves before the lookup, since key is still null here.
        return {};
    }
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}

bool Device::showInvitesButton() const
{
    return m_incomingInvite.isNull() && !m_locked && m_deviceStatus != CorvantiValue_DeviceStatus_Offline;
}

bool Device::showAcceptButton() const
{
    return !m_incomingInvite.isNull() && !m_incomingInviteAccepted;
}

bool Device::connectedToOtherAccount() const
{
    if (!m_incomingInviteAccepted || !m_connection)
        return false;
    const Node* client = m_connection->node();
    // A client that can't be identified, with no node or no name, counts as another account, which
    // disables the button.
    return !client || client->name().isNull() || client->hasHost();
}

bool Device::isButtonEnabled() const
{
    if (!m_enabled)
        return false;
    // An offline local device has no usable button. An accepted invite keeps it only for Forget,
    // while reconnecting. An invite not yet accepted falls through and stays enabled for Decline,
    // as does a device of another own computer for Forget.
    if (m_deviceStatus == CorvantiValue_DeviceStatus_Offline) {
        if (m_node && m_node->local())
            return false;
        if (!m_incomingInvite.isNull() && m_incomingInviteAccepted)
            return m_reconnecting;
    }
    return !connectedToOtherAccount();
}

MenuItemValidation Device::validateMenuItem(DeviceMenuAction menuAction, MenuItemTag tag) const
{
    // The default result is disabled with the check mark left as it is.
    if (!m_enabled)
        return {};
    switch (menuAction) {
    case DeviceMenuAction::ChangeCompression: {
        const Compression* compression = m_connection ? m_connection->compression() : nullptr;
        const Node* client = m_connection ? m_connection->node() : nullptr;
        // Only a connection that this computer owns takes other parameters.
        const bool owned = (m_node && m_node->local()) || (client && client->local());
        // The mark is set explicitly in both directions: with compression tag 2 in use, item 2 is
        // checked while 1 and 3 are cleared. Without a connection all three are cleared.
        return {action() == Action::Disconnect && owned, compression && tag && *tag == compression->tag()};
    }
    case DeviceMenuAction::DeclineInvite:
        // Does not depend on action(), so an invite can still be declined from the menu after it
        // was accepted, when the button offers something else.
        return {!m_incomingInvite.isNull(), std::nullopt};
    case DeviceMenuAction::AcceptInvite:
        return {!m_incomingInvite.isNull() && !m_incomingInviteAccepted, std::nullopt};
    case DeviceMenuAction::LockDevice:
        // action() has one value at a time, so at most one of the lock, unlock, disconnect, forget
        // and connect items is enabled, in step with the row button.
        return {action() == Action::Lock && isButtonEnabled(), std::nullopt};
    case DeviceMenuAction::UnlockDevice:
        return {action() == Action::Unlock && isButtonEnabled(), std::nullopt};
    case DeviceMenuAction::DisconnectDevice:
        return {action() == Action::Disconnect && isButtonEnabled(), std::nullopt};
    case DeviceMenuAction::ForgetDevice:
        return {action() == Action::Forget && isButtonEnabled(), std::nullopt};
    case DeviceMenuAction::ConnectDevice:
        return {action() == Action::Connect && isButtonEnabled(), std::nullopt};
    case DeviceMenuAction::EditDescription:
    case DeviceMenuAction::ShowInvites:
        break;
    }
    return {};
}

void Device::closeError()
{
    // Has to be a null string: an empty one would still count as an error in hasError().
    setError(QString());
}
