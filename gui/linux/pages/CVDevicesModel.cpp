/*
 * Presents computers and their devices as a tree of two levels. It keeps its own lists of the rows
 * shown, m_nodes and m_devices, and brings them in line with the wanted ones inside the begin and
 * end calls that views need. An index of a device carries its computer as internal pointer, an
 * index of a computer carries null, and this alone tells the levels apart. Changes reported by
 * followed items are gathered in m_changed and redrawn in one queued pass, while a reload that was
 * announced holds them back until reloadNode runs.
 */
#include "pages/CVDevicesModel.h"

#include "text/Localizer.h"
#include "model/Device.h"
#include "model/Node.h"
#include "pages/CVDevicesRules.h"

#include <QPersistentModelIndex>
#include <QSize>

#include <algorithm>

#include <utility>

// Turns the shown list into the wanted one by removals, then moves and insertions from the top.
// Shown A B C and wanted C A D: B goes, C moves from row 1 to row 0, A already fits, and D is
// inserted at row 2. Computers that are inserted go to the optional list.
template <typename Ptr>
void CVDevicesModel::syncRows(QList<Ptr>& shown, const QList<Ptr>& wanted, const QModelIndex& parent, QList<Ptr>* inserted)
{
    // The usual case: a list that did not change costs a comparison of pointers.
    if (shown == wanted)
        return;
    const bool topLevel = !parent.isValid();
    // Rows that go: those not wanted. The common change of a long list is one row more, where
    // the shown rows are the wanted ones in the same order: one pass over pointers finds that.
    qsizetype kept = 0;
    // Shown A B and wanted A X B count two kept rows, so nothing has to go and no set is built.
    for (qsizetype row = 0; row < wanted.size() && kept < shown.size(); ++row) {
        if (wanted.at(row) == shown.at(kept))
            ++kept;
    }
    if (kept < shown.size()) {
        QSet<const typename Ptr::element_type*> keep;
        for (const Ptr& item : wanted)
            keep.insert(item.get());
        // From the bottom up, so that a removal does not shift the rows still to be checked.
        for (qsizetype row = shown.size() - 1; row >= 0; --row) {
            if (keep.contains(shown.at(row).get()))
                continue;
            beginRemoveRows(parent, int(row), int(row));
            if constexpr (std::is_same_v<Ptr, NodePtr>) {
                for (const DevicePtr& device : m_devices.value(shown.at(row).get()))
                    unfollow(device.get());
                m_devices.remove(shown.at(row).get());
            }
            // Must come before removeAt, which may drop the last reference to the item.
            unfollow(shown.at(row).get());
            shown.removeAt(row);
            endRemoveRows();
        }
        if (topLevel)
            indexNodeRows();
    }
    // Most rows that differ are new ones: those are known without a search.
    QSet<const typename Ptr::element_type*> present;
    for (const Ptr& item : shown)
        present.insert(item.get());
    for (qsizetype row = 0; row < wanted.size(); ++row) {
        const Ptr& item = wanted.at(row);
        if (row < shown.size() && shown.at(row) == item)
            continue;
        // The rows above are already final, so the search starts here. The result is either
        // further down, and the row moves up, or -1, and the item is new.
        const qsizetype from = present.contains(item.get()) ? shown.indexOf(item, row) : -1;
        if (from > row) {
            beginMoveRows(parent, int(from), int(from), parent, int(row));
            shown.move(from, row);
            // Done before endMoveRows, because views may look up rows as soon as they hear of the
            // move.
            if (topLevel)
                indexNodeRows(row);
            endMoveRows();
        } else {
            beginInsertRows(parent, int(row), int(row));
            if constexpr (std::is_same_v<Ptr, NodePtr>) {
                // The devices are in place before the insertion is announced, so a view that asks
                // at once finds the computer's children.
                m_devices.insert(item.get(), item->devices());
                for (const DevicePtr& device : item->devices())
                    follow(device.get());
            }
            follow(item.get());
            shown.insert(row, item);
            if (topLevel)
                indexNodeRows(row);
            endInsertRows();
            if (inserted)
                inserted->append(item);
        }
    }
}

// Items can outlive the model, and must not keep a pointer to it as their watcher.
CVDevicesModel::~CVDevicesModel()
{
    // The items followed are the rows shown.
    for (const NodePtr& node : std::as_const(m_nodes)) {
        for (const DevicePtr& device : m_devices.value(node.get()))
            unfollow(device.get());
        unfollow(node.get());
    }
}

void CVDevicesModel::follow(ModelObject* item)
{
    item->setWatcher(this);
}

// Clears the watcher only if it is still this model, as another may have taken its place. The item
// also leaves m_changed, which holds bare pointers and must not keep one to a row that has gone.
void CVDevicesModel::unfollow(ModelObject* item)
{
    if (item->watcher() == this)
        item->setWatcher(nullptr);
    m_changed.remove(item);
}

void CVDevicesModel::modelObjectChanged(ModelObject* item)
{
    const auto* device = qobject_cast<const Device*>(item);
    const Node* node = device ? device->node() : qobject_cast<const Node*>(item);
    // The pending reload will redraw the computer and all its devices anyway.
    if (!node || isReloadPending(node))
        return;
    m_changed.insert(item);
    // Only the first change posts a redraw: five changes before the event loop runs again give one
    // pass.
    if (!std::exchange(m_redrawPosted, true))
        QMetaObject::invokeMethod(this, &CVDevicesModel::redrawChangedItems, Qt::QueuedConnection);
}

void CVDevicesModel::redrawChangedItems()
{
    // Cleared before anything is emitted, so a change that arrives during the redraw posts a new
    // pass.
    m_redrawPosted = false;
    // One range of rows per parent, as a reload does: the view locates each range once. Only
    // items still shown are in the set: a row that goes leaves it.
    QHash<QPersistentModelIndex, std::pair<int, int>> ranges;
    for (const ModelObject* item : std::exchange(m_changed, {})) {
        const QModelIndex row = indexOfItem(item);
        if (!row.isValid())
            continue;
        const auto range = ranges.find(row.parent());
        // Changed rows 2 and 5 of one computer give the single range 2 to 5; the unchanged rows
        // between are redrawn with them.
        if (range == ranges.end())
            ranges.insert(row.parent(), {row.row(), row.row()});
        else
            *range = {std::min(range->first, row.row()), std::max(range->second, row.row())};
    }
    for (auto range = ranges.cbegin(); range != ranges.cend(); ++range)
        emit dataChanged(index(range->first, 0, range.key()), index(range->second, 0, range.key()));
}

// Marks the row numbers from this row on as out of date; nodeRow counts them again when next
// asked. The numbers above stay good.
void CVDevicesModel::indexNodeRows(qsizetype row)
{
    // From the top: rows may have gone, whose computers must not be found.
    if (row == 0)
        m_nodeRows.clear();
    m_nodeRowsValid = std::min(m_nodeRowsValid, row);
}

qsizetype CVDevicesModel::deviceCount(const Node* node) const
{
    // The view asks for every row at each layout: no copy of the list for that.
    const auto shown = m_devices.constFind(node);
    return shown == m_devices.cend() ? 0 : shown->size();
}

int CVDevicesModel::nodeRow(const Node* node) const
{
    if (m_nodeRowsValid == 0)
        m_nodeRows.reserve(m_nodes.size());
    // Catches up from the first row not yet counted: with 3 of 5 valid, only rows 3 and 4 are
    // written, over their old numbers. A computer that is not shown gives -1.
    for (; m_nodeRowsValid < m_nodes.size(); ++m_nodeRowsValid)
        m_nodeRows.insert(m_nodes.at(m_nodeRowsValid).get(), int(m_nodeRowsValid));
    return m_nodeRows.value(node, -1);
}

void CVDevicesModel::setNodes(const QList<NodePtr>& nodes)
{
    syncRows(m_nodes, nodes, QModelIndex());
}

// The map's key is a bare address, its value a guarded pointer that shows whether the computer
// still exists. A dead entry is dropped here, so it cannot block a later computer at the same
// address.
bool CVDevicesModel::isReloadPending(const Node* node)
{
    const auto pending = m_pendingReloads.find(node);
    if (pending == m_pendingReloads.end())
        return false;
    // A computer that went before its reload came.
    if (!*pending) {
        m_pendingReloads.erase(pending);
        return false;
    }
    return true;
}

// From here to reloadNode, changes of this computer and its devices are not queued, and those
// already queued are dropped since the reload covers them.
void CVDevicesModel::announceReload(const Node* node)
{
    m_pendingReloads.insert(node, node);
    m_changed.remove(node);
    for (const DevicePtr& device : m_devices.value(node))
        m_changed.remove(device.get());
}

void CVDevicesModel::reloadNode(const Node* node)
{
    // Removed before the test below, so that a computer not shown does not stay marked as pending.
    m_pendingReloads.remove(node);
    const QModelIndex nodeIndex = indexOfNode(node);
    if (!nodeIndex.isValid())
        return;
    QList<DevicePtr>& shown = m_devices[node];
    // Rows are inserted, moved and removed first; the ranges emitted afterwards then refer to the
    // new list.
    syncRows(shown, node->devices(), nodeIndex);
    m_changed.remove(node);
    emit dataChanged(nodeIndex, nodeIndex);
    // One range for the device rows: the view measures each of them again and refreshes an
    // open editor among them, without locating every row on its own.
    for (const DevicePtr& device : shown)
        m_changed.remove(device.get());
    if (!shown.isEmpty())
        emit dataChanged(index(0, 0, nodeIndex), index(int(shown.size()) - 1, 0, nodeIndex));
}

// Brings the list of computers and the devices of each up to date and returns the computers that
// are new. Without leave to reset, or with few new ones, rows are changed one by one.
QList<NodePtr> CVDevicesModel::followNodes(const QList<NodePtr>& nodes, bool mayReset)
{
    QList<NodePtr> inserted;
    if (mayReset)
        inserted = resetIfMany(nodes);
    if (inserted.isEmpty())
        syncRows(m_nodes, nodes, QModelIndex(), &inserted);
    for (const NodePtr& node : m_nodes) {
        const auto shown = m_devices.constFind(node.get());
        // Computers that stayed still have their old device list, even after a reset, and are
        // reloaded only if it differs.
        if (shown == m_devices.cend() || *shown != node->devices())
            reloadNode(node.get());
    }
    return inserted;
}

QList<NodePtr> CVDevicesModel::resetIfMany(const QList<NodePtr>& nodes)
{
    QSet<const Node*> shown;
    for (const NodePtr& node : std::as_const(m_nodes))
        shown.insert(node.get());
    QList<NodePtr> inserted;
    for (const NodePtr& node : nodes) {
        // Each computer found is struck off the set. Shown A B and wanted A C D give C and D as
        // inserted, and leave B in the set as the one to go.
        if (!shown.remove(node.get()))
            inserted.append(node);
    }
    // The empty list tells followNodes that nothing was touched and the rows still need syncing.
    if (inserted.size() <= kInsertedRowsBeforeReset)
        return {};
    beginResetModel();
    for (const NodePtr& node : std::as_const(m_nodes)) {
        if (!shown.contains(node.get()))
            continue;
        // Those that go are unfollowed before m_nodes is replaced, since that may release them.
        for (const DevicePtr& device : m_devices.take(node.get()))
            unfollow(device.get());
        unfollow(node.get());
    }
    m_nodes = nodes;
    m_devices.reserve(m_nodes.size());
    for (const NodePtr& node : inserted) {
        m_devices.insert(node.get(), node->devices());
        for (const DevicePtr& device : node->devices())
            follow(device.get());
        follow(node.get());
    }
    indexNodeRows();
    endResetModel();
    return inserted;
}

// Redraws at once, so the change still waiting for the queued pass is dropped.
void CVDevicesModel::reloadDevice(const Device* device)
{
    const QModelIndex deviceIndex = indexOfDevice(device);
    if (!deviceIndex.isValid())
        return;
    m_changed.remove(device);
    emit dataChanged(deviceIndex, deviceIndex);
}

QModelIndex CVDevicesModel::indexOfNode(const Node* node) const
{
    const int row = nodeRow(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, nullptr);
}

// Looks among the rows shown, not in the computer's current list, so a device that was added but
// not yet synced has no index.
QModelIndex CVDevicesModel::indexOfDevice(const Device* device) const
{
    if (!device || !device->node())
        return {};
    const Node* node = device->node();
    if (nodeRow(node) < 0)
        return {};
    const QList<DevicePtr>& shown = m_devices[node];
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (shown.at(row).get() == device)
            return createIndex(int(row), 0, const_cast<Node*>(node));
    }
    return {};
}

QModelIndex CVDevicesModel::indexOfItem(const QObject* item) const
{
    if (const auto* node = qobject_cast<const Node*>(item))
        return indexOfNode(node);
    if (const auto* device = qobject_cast<const Device*>(item))
        return indexOfDevice(device);
    return {};
}

Node* CVDevicesModel::nodeAt(const QModelIndex& index) const
{
    // The row is checked against the list as well, because an index kept from before a removal may
    // point past its end.
    if (!index.isValid() || index.model() != this || index.internalPointer())
        return nullptr;
    return index.row() < m_nodes.size() ? m_nodes.at(index.row()).get() : nullptr;
}

Device* CVDevicesModel::deviceAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || !index.internalPointer())
        return nullptr;
    // The internal pointer serves only as a key and is not followed, so an index left from a
    // computer that has gone gives null.
    const auto it = m_devices.constFind(static_cast<const Node*>(index.internalPointer()));
    if (it == m_devices.cend() || index.row() >= it->size())
        return nullptr;
    return it->at(index.row()).get();
}

QObject* CVDevicesModel::itemAt(const QModelIndex& index) const
{
    if (Device* device = deviceAt(index))
        return device;
    return nodeAt(index);
}

QModelIndex CVDevicesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_nodes.size() ? createIndex(row, 0, nullptr) : QModelIndex();
    const Node* node = nodeAt(parent);
    // A device as parent gives no computer here, which ends the tree at the second level.
    if (!node || row >= deviceCount(node))
        return {};
    return createIndex(row, 0, const_cast<Node*>(node));
}

QModelIndex CVDevicesModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    // Goes by address alone too; a computer no longer shown gives an invalid parent.
    return indexOfNode(static_cast<const Node*>(child.internalPointer()));
}

int CVDevicesModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_nodes.size());
    if (const Node* node = nodeAt(parent))
        return int(deviceCount(node));
    return 0;
}

int CVDevicesModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// Names the button that the keyboard is on, for the row's accessible description. Both the row it
// left and the row it came to are announced, for that role only; staying on the same row announces
// it once.
void CVDevicesModel::setKeyboardButton(const QModelIndex& index, const QString& title)
{
    // A persistent index follows its row through moves and turns invalid when the row goes.
    const QPersistentModelIndex before = m_keyboardButtonRow;
    m_keyboardButtonRow = index;
    m_keyboardButtonTitle = title;
    const QList<int> roles{Qt::AccessibleDescriptionRole};
    if (before.isValid() && before != index)
        emit dataChanged(before, before, roles);
    if (index.isValid())
        emit dataChanged(index, index, roles);
}

QVariant CVDevicesModel::data(const QModelIndex& index, int role) const
{
    if (const Device* device = deviceAt(index)) {
        switch (role) {
        case Qt::DisplayRole:
            return device->descriptionText();
        case Qt::EditRole:
            return device->storedDescriptionText();
        case Qt::SizeHintRole:
            // The width is left to the delegate, which takes it from the view.
            return QSize(-1, devicesRowHeight(nullptr, device));
        case Qt::AccessibleTextRole:
            return device->descriptionText();
        case Qt::AccessibleDescriptionRole: {
            QStringList buttons{device->buttonTitle()};
            if (device->showAcceptButton())
                buttons.append(Localizer::localizedStringForKey(QStringLiteral("device/invite/accept.button")));
            const QString description = deviceRowAccessibleDescription(device->status(), device->error(), buttons);
            // The focused button is read first: "Close" gives "Close. " and then the row's usual
            // description.
            if (index == m_keyboardButtonRow && !m_keyboardButtonTitle.isEmpty())
                return m_keyboardButtonTitle + QStringLiteral(". ") + description;
            return description;
        }
        case Qt::ToolTipRole:
            return deviceRowToolTip(device->descriptionText(), device->status(), device->error());
        default:
            return {};
        }
    }
    if (const Node* node = nodeAt(index)) {
        switch (role) {
        case Qt::DisplayRole:
            return node->displayedName().plainText();
        case Qt::EditRole:
            return node->name();
        case Qt::SizeHintRole:
            return QSize(-1, devicesRowHeight(node, nullptr));
        case Qt::AccessibleTextRole:
            return node->displayedName().plainText();
        case Qt::AccessibleDescriptionRole:
            return node->status();
        default:
            return {};
        }
    }
    return {};
}

bool CVDevicesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    if (Device* device = deviceAt(index)) {
        // Compared with the stored text, which the editor was filled with, and not with the text
        // shown. Closing the editor unchanged therefore does not store a description. It still
        // returns true, as the value was accepted.
        if (value.toString() != device->storedDescriptionText())
            device->setDescriptionText(value.toString());
        return true;
    }
    if (Node* node = nodeAt(index)) {
        if (value.toString() != node->name())
            node->setDisplayedName(value.toString());
        return true;
    }
    return false;
}

Qt::ItemFlags CVDevicesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (const Device* device = deviceAt(index)) {
        // Only devices of this computer can have their description edited.
        if (device->node() && device->node()->local())
            result |= Qt::ItemIsEditable;
        // Spares views from asking a device row for children.
        return result | Qt::ItemNeverHasChildren;
    }
    if (const Node* node = nodeAt(index)) {
        if (node->canEditName())
            result |= Qt::ItemIsEditable;
        return result;
    }
    return Qt::NoItemFlags;
}
