#include "model/Node.h"

#include "bridge/CorvantiKeys.h"
#include "invites/InvitesPopover.h"
#include "model/Device.h"
#include "model/JsonValues.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/UsbDevice.h"

#include <QJsonArray>

Node::Node(const QString& nodeId, Model* model)
    : m_nodeId(nodeId)
    , m_model(model)
{
}

Node::~Node() = default;

const ModelObject::KeyDependencies& Node::keyDependencies() const
{
    static const KeyDependencies table = dependenciesFrom({
        {ModelKey::displayedName, {ModelKey::host, ModelKey::name}},
        {ModelKey::status, {ModelKey::online, ModelKey::devices}},
        {ModelKey::image, {ModelKey::online, ModelKey::extIP}},
        {ModelKey::canEditName, {ModelKey::host}},
    });
    return table;
}

void Node::setExpanded(bool expanded)
{
    // The view tells each row it expands, also one that already was (all of them after a reset
    // of the outline): an unchanged value would only have every row redrawn.
    if (expanded == m_expanded)
        return;
    changeValueForKey(ModelKey::expanded, [this, expanded] { m_expanded = expanded; });
}

bool Node::local() const
{
    return m_model && m_model->localNode().get() == this;
}

DevicePtr Node::deviceWithId(const QString& deviceId) const
{
    for (const DevicePtr& device : m_devices) {
        if (device->deviceId() == deviceId)
            return device;
    }
    return {};
}

DevicePtr Node::addDeviceFromJson(const QJsonObject& record)
{
    const QString status = cvDeviceStatus(record).toString();
    if (status == CorvantiValue_DeviceStatus_Virtual)
        return {};
    // Every kind the application lists is a USB device; any other kind has no class.
    const bool isUsbDevice = record.contains(CorvantiKey_Device_Kind)
        ? cvKind(record).toString() == CorvantiValue_DeviceKind_Usbdevice
        : record.contains(CorvantiKey_Device_UsbInfo);
    if (!isUsbDevice)
        return {};

    const QString deviceId = jsonId(cvDeviceIdDevice(record));
    DevicePtr device = deviceWithId(deviceId);
    if (!device || !qobject_cast<UsbDevice*>(device.get()))
        device = std::make_shared<UsbDevice>(deviceId, this);
    device->updateFromJson(record);

    // Offline devices of own computers are listed only while a remembered connection will
    // reconnect them; those of computers shared by other accounts stay.
    if (status == CorvantiValue_DeviceStatus_Offline && !hasHost() && !device->reconnecting())
        return {};
    return device;
}

void Node::updateFromJson(const QJsonObject& record)
{
    changeValueForKey(ModelKey::name, [this, &record] { m_name = jsonText(cvCompName(record)); });
    const QString status = cvCompInfoStatus(record).toString();
    // Each record says for itself whether the address is confirmed, the first one too: a computer
    // that comes online with a confirmed address shows it at once.
    const bool extIP = cvExternalIp(record).toString() == CorvantiValue_CompInfoExternalIp_Confirmed;
    changeValueForKey(ModelKey::extIP, [this, extIP] { m_extIP = extIP; });
    changeValueForKey(ModelKey::host, [this, &record] { m_host = jsonText(cvInviteHost(record)); });
    changeValueForKey(ModelKey::online, [this, &status] { m_online = status == CorvantiValue_CompInfoStatus_Online; });

    QList<DevicePtr> devices;
    const QJsonValue records = cvDevices(record);
    if (records.isArray()) {
        const QJsonArray list = records.toArray();
        devices.reserve(list.size());
        for (const QJsonValue& element : list) {
            if (DevicePtr device = addDeviceFromJson(element.toObject()))
                devices.append(device);
        }
    }
    closeInvitesOfDroppedDevice(devices);
    changeValueForKey(ModelKey::devices, [this, &devices] { m_devices = std::move(devices); });
}

void Node::closeInvitesOfDroppedDevice(const QList<DevicePtr>& devices)
{
    InvitesPopover& popover = InvitesPopover::instance();
    Device* shown = popover.device();
    if (!shown || shown->node() != this)
        return;
    for (const DevicePtr& device : devices) {
        if (device.get() == shown)
            return;
    }
    // After this update: the popover's device may go with the list it leaves.
    QMetaObject::invokeMethod(&popover, [] { InvitesPopover::instance().hide(); }, Qt::QueuedConnection);
}

void Node::updateOnlineFromServerLoggedIn(std::optional<bool> value)
{
    changeValueForKey(ModelKey::online, [this, value] { m_online = value.value_or(false); });
}

QString Node::description() const
{
    // Built by concatenation: names may hold '%' signs.
    return QStringLiteral("Node #") + m_nodeId + QStringLiteral(" '") + (hasHost() ? m_host + QLatin1Char('/') : QString())
        + m_name + QStringLiteral("' ") + QLatin1Char(m_online ? 'O' : '-') + QLatin1Char(m_extIP ? 'X' : '-')
        + QStringLiteral(" (") + QString::number(m_devices.size()) + QStringLiteral(" devices)");
}
