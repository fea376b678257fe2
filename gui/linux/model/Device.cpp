/*
 * Turns device records and "connection_status" events into the state of one device, and derives
 * from that state the single action its row button offers. Stored values change inside
 * changeValueForKey, and the dependency table names the derived keys that change with them, so a
 * getter that starts to read another value needs an entry there. A record with "connect_info" and
 * an event both go through updateConnection, which swaps the connection, points it back at this
 * device and takes the old one out of the model's table. Later events find the device through that
 * back pointer.
 */
#include "model/Device.h"

#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "model/Connection.h"
#include "model/JsonValues.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

Device::Device(const QString& deviceId, Node* node)
    : m_deviceId(deviceId)
    , m_node(node)
{
    // action() reads these three values straight from the node, so a change of the computer has to
    // refresh the device's own derived keys as well.
    followKeys(node, ModelKey::node, {ModelKey::local, ModelKey::online, ModelKey::host});
}

Device::~Device() = default;

const ModelObject::KeyDependencies& Device::keyDependencies() const
{
    // The action also reads "deviceStatus" (through "connected") and "reconnecting": a record
    // sets the latter after the former, and the button must not keep the older action.
    static const KeyDependencies table = dependenciesFrom({
        {ModelKey::connected, {ModelKey::deviceStatus}},
        {ModelKey::action,
         {ModelKey::nodeLocal, ModelKey::nodeOnline, ModelKey::nodeHost, ModelKey::locked, ModelKey::connected,
          ModelKey::incomingInviteAccepted, ModelKey::reconnecting}},
        // Display.
        {ModelKey::image,
         {ModelKey::locked, ModelKey::imageName, ModelKey::connected, ModelKey::nodeLocal, ModelKey::nodeOnline,
          ModelKey::deviceStatus}},
        {ModelKey::status,
         {ModelKey::nodeLocal, ModelKey::error, ModelKey::locked, ModelKey::connected, ModelKey::connectionStatus,
          ModelKey::connectionConnectedTo, ModelKey::connectionTraffic}},
        {ModelKey::statusColor, {ModelKey::error, ModelKey::locked, ModelKey::connected}},
        {ModelKey::buttonTitle, {ModelKey::action}},
        {ModelKey::hasError, {ModelKey::error}},
        {ModelKey::noError, {ModelKey::error}},
        {ModelKey::showInvitesButton, {ModelKey::incomingInvite, ModelKey::locked}},
        {ModelKey::showAcceptButton, {ModelKey::incomingInvite, ModelKey::incomingInviteAccepted}},
        {ModelKey::isButtonEnabled,
         {ModelKey::enabled, ModelKey::incomingInvite, ModelKey::incomingInviteAccepted, ModelKey::deviceStatus,
          ModelKey::reconnecting}},
    });
    return table;
}

// The node is held weakly, so the model turns null once the computer is gone; callers have to
// allow for that.
Model* Device::model() const
{
    return m_node ? m_node->model() : nullptr;
}

void Device::setDeviceStatus(const QString& status)
{
    changeValueForKey(ModelKey::deviceStatus, [this, &status] { m_deviceStatus = status; });
}

void Device::setLocked(bool locked)
{
    changeValueForKey(ModelKey::locked, [this, locked] { m_locked = locked; });
}

void Device::setIncomingInviteAccepted(bool accepted)
{
    changeValueForKey(ModelKey::incomingInviteAccepted, [this, accepted] { m_incomingInviteAccepted = accepted; });
}

void Device::setError(const QString& error)
{
    // Taken before the change, which overwrites m_error. Only a switch between null and non-null
    // touches the node's "devices" key: replacing one error text by another leaves the row height
    // alone. An empty but non-null text counts as an error.
    const bool hadError = !m_error.isNull();
    changeValueForKey(ModelKey::error, [this, &error] { m_error = error; });
    // The row's height follows the presence of an error.
    if (hadError != !m_error.isNull() && m_node)
        m_node->changeValueForKey(ModelKey::devices);
}

void Device::setStoredDescriptionText(const QString& text)
{
    changeValueForKey(ModelKey::descriptionText, [this, &text] { m_descriptionText = text; });
}

// The old connection can live on in the model's table, so its subscription is cut before the new
// one is stored; otherwise its later changes would still refresh this row.
void Device::setConnection(const ConnectionPtr& connection)
{
    // The status line follows the connection's texts.
    disconnect(m_connectionKeys);
    changeValueForKey(ModelKey::connection, [this, &connection] { m_connection = connection; });
    m_connectionKeys = followKeys(m_connection.get(), ModelKey::connection,
                                  {ModelKey::status, ModelKey::connectedTo, ModelKey::traffic});
}

// A record replaces the earlier state rather than adding to it: without "connect_info" the
// connection is dropped. The enabled flag and the error are left alone, since they follow running
// operations and not the record.
void Device::updateFromJson(const QJsonObject& record)
{
    changeValueForKey(ModelKey::name, [this, &record] { m_name = jsonText(cvDeviceName(record)); });
    setStoredDescriptionText(jsonText(cvDescription(record)));
    setDeviceStatus(jsonText(cvDeviceStatus(record)));

    // Exactly {"status": "done"}: a finished connection remembered for reconnection.
    const QJsonValue connectInfo = cvConnectInfo(record);
    // toObject() gives an empty object for any other kind of value, so a null "connect_info" still
    // reaches Connection below as an empty record: the branch there tests for the key, not for its
    // value.
    const QJsonObject info = connectInfo.toObject();
    const bool reconnecting = connectInfo.isObject() && info.size() == 1
        && cvConnectInfoStatus(info).toString() == CorvantiConnStatus_Done;
    // For an accepted invite whose device status is offline, this flag makes action() offer Forget
    // and isButtonEnabled() enable it. A second member beside the status makes the size 2 and
    // leaves the flag false.
    changeValueForKey(ModelKey::reconnecting, [this, reconnecting] { m_reconnecting = reconnecting; });

    if (record.contains(CorvantiKey_Device_ConnectInfo)) {
        Model* owner = model();
        updateConnection([owner, &info](const ConnectionPtr& current) {
            return Connection::updateConnectionFromConnectInfo(owner, current, info);
        });
    } else {
        // The model's table keeps the connection: an event may still name it.
        setConnection(nullptr);
    }

    if (m_node && m_node->local()) {
        // An explicit lock field wins. Without it, any access value other than "allow", a missing
        // one included, counts as locked.
        setLocked(record.contains(CorvantiKey_Device_Locked) ? jsonBool(cvLocked(record))
                                                             : cvAccess(record).toString() != CorvantiAccess_Allow);
    }

    const QJsonValue invites = cvInvites(record);
    if (m_node && m_node->hasHost()) {
        // Only the first invite counts. On an empty array first() yields an undefined value and so
        // an empty object, which clears the invite id and the accepted flag.
        const QJsonObject first = invites.toArray().first().toObject();
        const QString inviteId = invites.toArray().isEmpty() ? QString() : jsonId(cvInviteIdInvite(first));
        changeValueForKey(ModelKey::incomingInvite, [this, &inviteId] { m_incomingInvite = inviteId; });
        setIncomingInviteAccepted(cvInviteStatus(first).toString() == CorvantiValue_InviteStatus_Accepted);
    } else {
        // A missing list and an empty one stay apart: nullopt when the value is no array, an empty
        // array when it has no entries.
        changeValueForKey(ModelKey::outgoingInvites, [this, &invites] {
            m_outgoingInvites = invites.isArray() ? std::optional<QJsonArray>(invites.toArray()) : std::nullopt;
        });
    }
}

// Looks at the device status alone, so a device can be connected while m_connection is null; the
// display code has to cope with that.
bool Device::connected() const
{
    return m_deviceStatus == CorvantiValue_DeviceStatus_Shared;
}

Device::Action Device::action() const
{
    const Node* node = m_node;
    // A computer that is gone or not online makes its devices offline whatever their own status
    // says. The local branch below ignores this value.
    const bool offline = !(node && node->online()) || m_deviceStatus == CorvantiValue_DeviceStatus_Offline;
    if (node && node->local()) {
        if (m_locked)
            return Action::Unlock;
        return connected() ? Action::Disconnect : Action::Lock;
    }
    if (node && node->hasHost()) {
        // Tested ahead of the offline state, so an invite can be declined while the other computer
        // is off.
        if (!m_incomingInviteAccepted)
            return Action::Decline;
        // With an offline device status and nothing to reconnect, the result falls through to
        // Connect, and isButtonEnabled() keeps that button disabled.
        if (offline && m_reconnecting)
            return Action::Forget;
        return connected() ? Action::Disconnect : Action::Connect;
    }
    if (offline)
        return Action::Forget;
    return connected() ? Action::Disconnect : Action::Connect;
}

QString Device::actionName(Action action)
{
    switch (action) {
    case Action::Lock:
        return QStringLiteral("lock");
    case Action::Unlock:
        return QStringLiteral("unlock");
    case Action::Connect:
        return QStringLiteral("connect");
    case Action::Disconnect:
        return QStringLiteral("disconnect");
    case Action::Forget:
        return QStringLiteral("forget");
    case Action::Decline:
        return QStringLiteral("decline");
    case Action::None:
        break;
    }
    return {};
}

void Device::updateConnection(const std::function<ConnectionPtr(const ConnectionPtr&)>& update)
{
    // This copy keeps the old connection alive past setConnection, because its id is still needed
    // at the end.
    const ConnectionPtr current = m_connection;
    const ConnectionPtr next = update(current);
    // The same object means it was updated in place, so there is nothing to swap or to remove from
    // the table.
    if (next == current)
        return;
    setConnection(next);
    if (next)
        next->setDevice(this);
    if (current && !current->connId().isNull()) {
        if (Model* owner = model())
            owner->forgetConnectionWithId(current->connId());
    }
}

void Device::updateConnectionFromConnectionStatus(Model& model, const QJsonObject& event)
{
    const QString connId = jsonId(cvEventIdConnection(event));
    const QString deviceId = jsonId(cvEventIdDevice(event));
    const QString nodeId = jsonId(cvEventIdComp(event));

    // The connection id is tried first; the computer and device ids serve when the connection is
    // unknown or has lost its device.
    const ConnectionPtr known = model.connectionWithId(connId);
    QPointer<Device> device = known ? known->device() : nullptr;
    if (!device && !nodeId.isNull() && !deviceId.isNull()) {
        if (const NodePtr node = model.findNodeWithId(nodeId)) {
            if (const DevicePtr found = node->deviceWithId(deviceId))
                device = found.get();
        }
    }
    if (!device) {
        QStringList connections;
        for (const ConnectionPtr& connection : model.connections())
            connections.append(connection->description());
        CVLogError("Can't find device for connection #{}. device='{}', node='{}', known connections are {}", connId, deviceId,
                   nodeId, QStringLiteral("(") + connections.join(QStringLiteral(", ")) + QStringLiteral(")"));
        return;
    }
    const Node* deviceNode = device->node();
    // Ids missing from the event are not compared, but one that is present must match. For a known
    // connection of device "5", an event without a device id passes, while one naming "6" is
    // logged and dropped before it changes anything.
    if ((!deviceId.isNull() && deviceId != device->deviceId())
        || (!nodeId.isNull() && (!deviceNode || nodeId != deviceNode->nodeId()))) {
        CVLogError("Device or Node field does not match the connection #{}. Expected device: {}, got: device='{}', node='{}'",
                   connId, device->description(), deviceId, nodeId);
        return;
    }
    device->updateConnection([&model, &event](const ConnectionPtr& current) {
        return Connection::updateConnectionFromConnectionStatus(&model, current, event);
    });
}

// For log lines: a device named Scanner with id 5 on computer 7 reads 'Scanner' <5 @ #7>, and the
// part after # is empty once the computer is gone.
QString Device::description() const
{
    return QLatin1Char('\'') + m_name + QStringLiteral("' <") + m_deviceId + QStringLiteral(" @ #")
        + (m_node ? m_node->nodeId() : QString()) + QLatin1Char('>');
}
