#pragma once

#include "model/Device.h"
#include "model/Model.h"
#include "model/ModelObject.h"
#include "model/Node.h"
#include "model/ModelTypes.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

class Compression;

// One connection of a device between two computers, from a device record's "connect_info"
// and from "connection_status" events, with the row texts that say who uses the device and
// how much traffic it carries. Main thread only.
class Connection : public ModelObject
{
    Q_OBJECT

public:
    // model: the model whose table and computers the updates use (nullptr: none).
    Connection(const QString& connId, Model* model);
    ~Connection() override;

    QString connId() const { return m_connId; }
    Device* device() const { return m_device; }
    // Logs an error when the connection moves to another device, and stores it anyway.
    void setDevice(Device* device);
    // The client computer: the one that uses the device through this connection.
    Node* node() const { return m_node; }
    QString clientEmail() const { return m_clientEmail; }
    // "connecting", "sharing", "done", "disconnecting" or "aborted"; null when unknown.
    QString status() const { return m_status; }
    // The relay that carries the connection; null for a direct one.
    QString redirectorId() const { return m_redirectorId; }
    bool udp() const { return m_udp; }
    const Compression* compression() const { return m_compression; }
    bool reconnect() const { return m_reconnect; }
    double kbytesIn() const { return m_kbytesIn; }
    double kbytesOut() const { return m_kbytesOut; }

    static QString idFromJson(const QJsonObject& dictionary);
    // The connection the device should have after its record's "connect_info".
    static ConnectionPtr updateConnectionFromConnectInfo(Model* model, const ConnectionPtr& current, const QJsonObject& info);
    // The connection the device should have after a "connection_status" event.
    static ConnectionPtr updateConnectionFromConnectionStatus(Model* model, const ConnectionPtr& current,
                                                              const QJsonObject& event);

    // "{<in> ... <out>}" while "showTraffic" is on and traffic was counted; else null.
    QString traffic() const;
    QString connectedToNode() const;
    QString connectedTo() const;
    QString description() const;

protected:
    const KeyDependencies& keyDependencies() const override;

private:
    static ConnectionPtr connectionWithId(Model* model, const QString& connId);

    const QString m_connId;
    const QPointer<Model> m_model;
    QPointer<Device> m_device;
    QPointer<Node> m_node;
    QString m_clientEmail;
    QString m_status;
    QString m_redirectorId;
    bool m_udp = false;
    const Compression* m_compression = nullptr;
    bool m_reconnect = false;
    double m_kbytesIn = 0;
    double m_kbytesOut = 0;
};
