#include "invites/CVInvitesTable.h"

#include "controls/PressKey.h"
#include "invites/CVInvitesTableModel.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace {

int deleteColumn()
{
    return CVInvitesTableModel::columnWithIdentifier(QStringLiteral("delete_button"));
}

} // namespace

CVInvitesTable::CVInvitesTable(QWidget* parent) : QTableView(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CVInvitesTable::moveToDeleteLink(int row)
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows > 0)
        setCurrentIndex(model()->index(std::clamp(row, 0, rows - 1), deleteColumn()));
}

void CVInvitesTable::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* previous = this->model())
        disconnect(previous, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (!model)
        return;
    // The invites are read again after every change: the keyboard stays on the same row (or
    // the one before, when the last went). Connected after the view and its selection, which
    // forget the current cell at a reset.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_rowBeforeReset = currentIndex().row(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (hasFocus() && m_rowBeforeReset >= 0)
            moveToDeleteLink(m_rowBeforeReset);
    });
}

void CVInvitesTable::focusInEvent(QFocusEvent* event)
{
    if (!currentIndex().isValid())
        moveToDeleteLink(0);
    QTableView::focusInEvent(event);
}

void CVInvitesTable::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool onLink = isPressKey(*event) && current.column() == deleteColumn();
    if (current.isValid() && modifiers == Qt::NoModifier && (onLink || event->key() == Qt::Key_Delete)) {
        // What a click on the link sets.
        model()->setData(current.siblingAtColumn(deleteColumn()), true, Qt::EditRole);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
