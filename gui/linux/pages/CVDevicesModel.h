#pragma once

#include "model/ModelObject.h"
#include "model/ModelTypes.h"

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QPointer>
#include <QHash>
#include <QList>
#include <QSet>

// The outline's items: computers at the top level, each with its devices. It holds its own
// copy of the lists it shows, so that every change reaches the view as the exact rows inserted,
// removed or moved, and a changed computer redraws only its own rows. Main thread only.
class CVDevicesModel : public QAbstractItemModel, private ModelObjectWatcher
{
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;
    ~CVDevicesModel() override;

    // The computers to list, in order; rows of computers that stay are kept.
    void setNodes(const QList<NodePtr>& nodes);
    // The computer's device rows follow its device list; its row and theirs are redrawn.
    void reloadNode(const Node* node);
    // setNodes(), then reloadNode() for every computer whose device list is not the one shown.
    // The rows of the others stay as they are: their own changes come through reloadNode().
    // Returns the computers whose rows were inserted. With mayReset, many new rows at once (a
    // burst of computers) come by a reset of the model instead: each insertion moves every
    // index the view keeps (one per expanded row), a reset costs that once.
    QList<NodePtr> followNodes(const QList<NodePtr>& nodes, bool mayReset = false);
    // reloadNode() for the computer will come: until it does, what the computer and its devices
    // announce is left to it, so that each row is redrawn once.
    void announceReload(const Node* node);
    // The device's row is redrawn.
    void reloadDevice(const Device* device);

    // The title of the row's button that the keyboard is on, said first in the row's accessible
    // description; an empty title (or another row) leaves the row's own description.
    void setKeyboardButton(const QModelIndex& index, const QString& title);

    QModelIndex indexOfNode(const Node* node) const;
    QModelIndex indexOfDevice(const Device* device) const;
    QModelIndex indexOfItem(const QObject* item) const;
    Node* nodeAt(const QModelIndex& index) const;
    Device* deviceAt(const QModelIndex& index) const;
    QObject* itemAt(const QModelIndex& index) const;
    const QList<NodePtr>& nodes() const { return m_nodes; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    template <typename Ptr>
    void syncRows(QList<Ptr>& shown, const QList<Ptr>& wanted, const QModelIndex& parent, QList<Ptr>* inserted = nullptr);
    // The rows of the computers from `row` on are to be looked up again in m_nodes: done at the
    // next use, so that a burst of inserted rows indexes the list once.
    void indexNodeRows(qsizetype row = 0);
    int nodeRow(const Node* node) const;
    qsizetype deviceCount(const Node* node) const;
    // A shown row is redrawn whenever a value of its item changes (a connection's state or
    // traffic, an invite accepted, a name), not only when its computer's record comes again:
    // once per turn of the event loop, however many of its values changed. The model watches
    // its items: a burst of thousands of rows makes no connection for each.
    void follow(ModelObject* item);
    void unfollow(ModelObject* item);
    void modelObjectChanged(ModelObject* item) override;
    void redrawChangedItems();
    // The reset of followNodes(); the computers inserted, none when there are too few for it.
    QList<NodePtr> resetIfMany(const QList<NodePtr>& nodes);
    static constexpr qsizetype kInsertedRowsBeforeReset = 32;
    bool isReloadPending(const Node* node);

    QList<NodePtr> m_nodes;
    mutable QHash<const Node*, int> m_nodeRows;
    mutable qsizetype m_nodeRowsValid = 0;
    QHash<const Node*, QList<DevicePtr>> m_devices;
    QSet<const ModelObject*> m_changed;
    QHash<const Node*, QPointer<const Node>> m_pendingReloads;
    bool m_redrawPosted = false;
    QPersistentModelIndex m_keyboardButtonRow;
    QString m_keyboardButtonTitle;
};
