#pragma once

#include "bridge/CVOperation.h"
#include "model/DeviceMenu.h"
#include "model/ModelObject.h"
#include "model/ModelTypes.h"
#include "model/Node.h"

#include <QJsonArray>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CorvantiDll;
class Model;

// One device of a computer: a device of the local computer (which the user can lock, unlock,
// share) or of another computer (which the user can connect, disconnect, forget, and accept or
// decline when another account shares it). Made and reused by its computer. Main thread only.
class Device : public ModelObject, public DeviceMenuProtocol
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

    using Handler = std::function<void(Device& device)>;
    using ErrorHandlers = QHash<QString, Handler>;
    using Start = std::function<CVOperation::Ptr(CorvantiDll& bridge)>;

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

    // Operations (DeviceOperations.cpp).

    // Sets "enabled" and asks the main window to redraw.
    void updateEnabled(bool enabled);
    // The row button: clears the error, then runs the operation of the current action.
    void buttonClicked();
    // The operation runner: while enabled, starts the operation through the bridge with the
    // device disabled until it ends. "OK" runs ok; an error code found in handlers runs its
    // handler; any other outcome shows unknownErrorText as the row's error (null clears it).
    // Returns the operation, or nullptr when the device is busy. An outcome that arrives after
    // the device is gone is dropped.
    CVOperation::Ptr corvantiOp(const Start& start, const Handler& ok, const ErrorHandlers& handlers,
                                const QString& unknownErrorText);
    CVOperation::Ptr corvantiOp(const Start& start, const Handler& ok);

    void lockDevice(MenuItemTag sender) override;
    void unlockDevice(MenuItemTag sender) override;
    void disconnectDevice(MenuItemTag sender) override;
    void connectDevice(MenuItemTag sender) override;
    void forgetDevice(MenuItemTag sender) override;
    void changeCompression(MenuItemTag sender) override;
    void acceptInvite(MenuItemTag sender) override;
    void declineInvite(MenuItemTag sender) override;

    // Stores the description once the service accepted it; works while the device is busy.
    void setDescriptionText(const QString& text);
    // Invites a user by e-mail, after the checks against inviting oneself or someone invited;
    // sent runs once the service took the invite.
    void addInviteToEmail(const QString& email, std::function<void()> sent = {});
    // Withdraws the invite shown in that row of outgoingInvites.
    void deleteInviteAtIndex(qsizetype index);

    // Display (DeviceGui.cpp).

    // The icon's base name; null for a plain device.
    virtual QString imageName() const;
    // The text that describes the device when the user gave none; null for a plain device.
    virtual QString makeDescriptionText() const;
    // The name of the image shown (key "image"): the base name, with "-1" for a device that is
    // locked, offline or used by another computer.
    QString image() const;
    // The shown description: the user's own, else the class text; " " for a device of another
    // computer when both are empty, so that its row keeps its line.
    QString descriptionText() const;
    // The status line: the error when there is one, else the state's text (key "status").
    QString status() const;
    // 0xRRGGBB of the status line.
    quint32 statusColor() const;
    // The row button's title by action; null for none.
    QString buttonTitle() const;
    bool hasError() const { return !m_error.isNull(); }
    bool noError() const { return m_error.isNull(); }
    bool showInvitesButton() const;
    bool showAcceptButton() const;
    bool isButtonEnabled() const;
    bool connectedToOtherAccount() const;
    // The enabled state (and the check mark of a compression item) of a device menu item.
    MenuItemValidation validateMenuItem(DeviceMenuAction action, MenuItemTag tag) const;
    // The row's close button.
    void closeError();

protected:
    const KeyDependencies& keyDependencies() const override;
    Model* model() const;

private:
    QString makeStatus() const;
    QString nodeId() const;
    CorvantiDll* bridge() const;
    void setStoredDescriptionText(const QString& text);
    void setConnection(const ConnectionPtr& connection);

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
    QMetaObject::Connection m_connectionKeys;
};
