#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class Device;

// The invites of one device as rows of the columns "email", "status" and "delete_button". A
// true value set in the delete column withdraws that row's invite. No device: no rows.
class CVInvitesTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using DeviceSource = std::function<Device*()>;

    explicit CVInvitesTableModel(DeviceSource device, QObject* parent = nullptr);

    static const QStringList& columnIdentifiers();
    static int columnWithIdentifier(const QString& identifier);

    // Reads the device's invites again.
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    DeviceSource m_device;
};
