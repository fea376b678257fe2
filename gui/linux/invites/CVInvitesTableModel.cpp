/*
 * Presents a device's outgoing invites as a flat table without keeping a copy: the row count and
 * each cell are read from the device at the moment the view asks. The device itself is fetched
 * through the stored function at each call, so it may change or be absent. Writing true to the
 * delete column passes the row to the device. As the model announces no single changes, reload()
 * has to follow a change of the device or its invites.
 */
#include "invites/CVInvitesTableModel.h"

#include "bridge/CorvantiKeys.h"
#include "invites/CVDeleteInviteButtonCell.h"
#include "invites/InvitesRules.h"
#include "model/Device.h"

CVInvitesTableModel::CVInvitesTableModel(DeviceSource device, QObject* parent)
    : QAbstractTableModel(parent)
    , m_device(std::move(device))
{
}

const QStringList& CVInvitesTableModel::columnIdentifiers()
{
    static const QStringList identifiers{QStringLiteral("email"), QStringLiteral("status"), QStringLiteral("delete_button")};
    return identifiers;
}

int CVInvitesTableModel::columnWithIdentifier(const QString& identifier)
{
    // Gives -1 for an identifier that is not a column.
    return int(columnIdentifiers().indexOf(identifier));
}

void CVInvitesTableModel::reload()
{
    // There are no stored rows to refresh; the reset makes the views drop what they know and ask
    // for counts and cells again.
    beginResetModel();
    endResetModel();
}

int CVInvitesTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so only the invalid root index has rows.
    if (parent.isValid())
        return 0;
    Device* device = m_device ? m_device() : nullptr;
    // An absent invite list counts as an empty one.
    return device ? int(device->outgoingInvites().value_or(QJsonArray()).size()) : 0;
}

int CVInvitesTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columnIdentifiers().size());
}

QVariant CVInvitesTableModel::data(const QModelIndex& index, int role) const
{
    Device* device = m_device ? m_device() : nullptr;
    if (!device || !index.isValid())
        return {};
    // The delete link is painted; a screen reader reads its title from here.
    if (role == Qt::AccessibleTextRole && columnIdentifiers().value(index.column()) == QLatin1String("delete_button"))
        return CVDeleteInviteButtonCell::title();
    if (role != Qt::DisplayRole)
        return {};
    const QJsonArray invites = device->outgoingInvites().value_or(QJsonArray());
    // The list is read live and may have become shorter since the view last counted its rows.
    if (index.row() >= invites.size())
        return {};
    const QJsonObject invite = invites.at(index.row()).toObject();
    const QString column = columnIdentifiers().value(index.column());
    if (column == QLatin1String("email"))
        return cvInviteEmail(invite).toString();
    if (column == QLatin1String("status"))
        return inviteStatusText(cvInviteStatus(invite).toString());
    return {};
}

bool CVInvitesTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Device* device = m_device ? m_device() : nullptr;
    if (!device || !index.isValid() || role != Qt::EditRole)
        return false;
    if (columnIdentifiers().value(index.column()) != QLatin1String("delete_button") || !value.toBool())
        return false;
    // The device checks the row against its current list.
    device->deleteInviteAtIndex(index.row());
    // False even after a delete request, since no cell value was stored and no dataChanged is
    // sent.
    return false;
}

Qt::ItemFlags CVInvitesTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Enabled is enough for the keyboard to rest on a cell. It is neither selectable nor editable:
    // the delete cell and the table call setData themselves, without an editor.
    return Qt::ItemIsEnabled;
}
