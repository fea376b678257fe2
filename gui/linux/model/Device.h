#pragma once

#include "model/ModelObject.h"
#include "model/ModelTypes.h"
#include "model/Node.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Model;

// One device of a computer: a device of the local computer (which the user can lock, unlock,
// share) or of another computer (which the user can connect, disconnect, forget, and accept or
// decline when another account shares it). Made and reused by its computer. Main thread only.
class Device : public ModelObject
{
    Q_OBJECT

public:
    // The one action that the device's row button offers.
    enum class Action : char {
        None = 0,
        Lock = 'L',
        Unlock = 'U',
        Connect = 'C',
        Disconnect = 'D',
        Forget = 'F',
        Decline = 'X',
    };

    Device(const QString& deviceId, Node* node);
    ~Device() override;

    QString deviceId() const { return m_deviceId; }
    // The computer that lists the device; nullptr once it is gone.
    Node* node() const { return m_node; }
    QString name() const { return m_name; }
    // The user's own description as the record gives it (key "descriptionText").
    QString storedDescriptionText() const { return m_descriptionText; }
    // "online", "offline" or "shared"; null when the record has none.
    QString deviceStatus() const { return m_deviceStatus; }
    void setDeviceStatus(const QString& status);
    ConnectionPtr connection() const { return m_connection; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool enabled() const { return m_enabled; }
    bool reconnecting() const { return m_reconnecting; }
    QString incomingInvite() const { return m_incomingInvite; }
    bool incomingInviteAccepted() const { return m_incomingInviteAccepted; }
    void setIncomingInviteAccepted(bool accepted);
    // The invites sent for a device of an own computer ("id_invite", "email", "status").
    std::optional<QJsonArray> outgoingInvites() const { return m_outgoingInvites; }
    // The error text shown in the device's row; null when there is none.
    QString error() const { return m_error; }
    void setError(const QString& error);

    virtual void updateFromJson(const QJsonObject& record);

    bool connected() const;
    Action action() const;
    // The action's label in log lines: "lock", "unlock", "connect", ...; empty for None.
    static QString actionName(Action action);

    // Replaces the connection with update(current); a replaced connection with an id leaves
    // the model's table.
    void updateConnection(const std::function<ConnectionPtr(const ConnectionPtr&)>& update);
    // Routes a "connection_status" event to its device's connection.
    static void updateConnectionFromConnectionStatus(Model& model, const QJsonObject& event);

    QString description() const;

protected:
    const KeyDependencies& keyDependencies() const override;
    Model* model() const;

private:
    const QString m_deviceId;
    const QPointer<Node> m_node;
    QString m_name;
    QString m_descriptionText;
    QString m_deviceStatus;
    ConnectionPtr m_connection;
    bool m_locked = false;
    bool m_enabled = true;
    bool m_reconnecting = false;
    QString m_incomingInvite;
    bool m_incomingInviteAccepted = false;
    std::optional<QJsonArray> m_outgoingInvites;
    QString m_error;
};
