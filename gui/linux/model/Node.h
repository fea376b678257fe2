#pragma once

#include "model/Model.h"
#include "model/ModelObject.h"
#include "model/ModelTypes.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;

// The shown name of a computer: another account's computer shows its owner's e-mail in bold,
// " / " and its name; an own computer its plain name.
struct NodeDisplayedName
{
    QString host; // null for an own computer
    QString name;

    QString plainText() const;
    // Qt rich text (HTML) with the host in bold.
    QString richText() const;
    bool operator==(const NodeDisplayedName& other) const { return host == other.host && name == other.name; }
};

// One computer: of the user's own account (this one or another), or of another account that
// shares devices with this user (then its host is the owner's e-mail). It turns the device
// list of its records into Device objects, reusing those it already has. Main thread only.
class Node : public ModelObject
{
    Q_OBJECT

public:
    // model: the model that lists the computer (its localNode decides local()).
    Node(const QString& nodeId, Model* model);
    ~Node() override;

    QString nodeId() const { return m_nodeId; }
    Model* model() const { return m_model; }
    // The e-mail of the sharing account; null for an own computer.
    QString host() const { return m_host; }
    bool hasHost() const { return !m_host.isNull(); }
    // Null until a record with a name arrives.
    QString name() const { return m_name; }
    QList<DevicePtr> devices() const { return m_devices; }
    bool online() const { return m_online; }
    bool extIP() const { return m_extIP; }
    bool expanded() const { return m_expanded; }
    // Announces "expanded" only when the value changes.
    void setExpanded(bool expanded);
    bool hasDevicesSubscription() const { return m_hasDevicesSubscription; }

    bool local() const;
    DevicePtr deviceWithId(const QString& deviceId) const;
    DevicePtr addDeviceFromJson(const QJsonObject& record);
    void updateFromJson(const QJsonObject& record);
    void updateOnlineFromServerLoggedIn(std::optional<bool> value);
    QString description() const;

    // Display (texts of the computer's row).
    NodeDisplayedName displayedName() const;
    // Renames the computer through the bridge; the new name comes with the next record. A name
    // that another computer has is reported on the active page; "name" is announced whatever
    // the outcome, so that an edited name field shows the model's name again.
    void setDisplayedName(const QString& name);
    QString status() const;
    // "green_indicator", "yellow_indicator" or "offline_indicator" (key "image").
    QString imageName() const;
    bool canEditName() const { return !hasHost(); }
    bool validateMenuItem(const QAction* item) const;
    // The first call sets hasDevicesSubscription and from then on calls the function with the
    // devices at once and at every change of "devices", while the context lives; later calls
    // do nothing.
    void subscribeOnceOnDevices(const QObject* context, const std::function<void(const QList<DevicePtr>&)>& function);
    // The sort order of the computer list, rule by rule: < 0 this one first, 0 same, > 0 the
    // other first. Not a strict weak ordering while the local computer is offline; the list
    // itself is sorted with sortNodeList().
    int compare(const Node& other) const;

protected:
    const KeyDependencies& keyDependencies() const override;

private:
    // The invites popover closes when its device is not in the computer's new list.
    void closeInvitesOfDroppedDevice(const QList<DevicePtr>& devices);

    const QString m_nodeId;
    const QPointer<Model> m_model;
    QString m_host;
    QString m_name;
    QList<DevicePtr> m_devices;
    bool m_online = false;
    bool m_extIP = false;
    bool m_expanded = true;
    bool m_hasDevicesSubscription = false;
};
