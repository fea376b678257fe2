#include "pages/CVDevicesView.h"

#include "text/Localizer.h"
#include "controls/CVColors.h"
#include "controls/PressKey.h"
#include "model/Device.h"
#include "model/Node.h"
#include "pages/CVDeviceCellView.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesRules.h"
#include "pages/CVNodeCellView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace {

// Draws a computer row with the computer's cell view and a device row with the device's.
class RowDelegate : public QStyledItemDelegate
{
public:
    RowDelegate(CVDevicesView* view, CVNodeCellView* nodeCell, CVDeviceCellView* deviceCell)
        : QStyledItemDelegate(view), m_view(view), m_nodeCell(nodeCell), m_deviceCell(deviceCell)
    {
    }
    QStyledItemDelegate* cellFor(const QModelIndex& index) const
    {
        if (m_view->devicesModel() && m_view->devicesModel()->deviceAt(index))
            return m_deviceCell;
        return m_nodeCell;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override { cellFor(i)->paint(p, o, i); }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override { return cellFor(i)->sizeHint(o, i); }
    QWidget* createEditor(QWidget* w, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        return cellFor(i)->createEditor(w, o, i);
    }
    void setEditorData(QWidget* e, const QModelIndex& i) const override { cellFor(i)->setEditorData(e, i); }
    void setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const override { cellFor(i)->setModelData(e, m, i); }
    void updateEditorGeometry(QWidget* e, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        cellFor(i)->updateEditorGeometry(e, o, i);
    }

private:
    CVDevicesView* m_view;
    CVNodeCellView* m_nodeCell;
    CVDeviceCellView* m_deviceCell;
};

// A row's place in the outline's order: its computer's row, then its own (-1 for the computer's).
std::pair<int, int> outlineOrder(const QModelIndex& index)
{
    const QModelIndex parent = index.parent();
    return parent.isValid() ? std::pair(parent.row(), index.row()) : std::pair(index.row(), -1);
}

} // namespace

CVDevicesView::CVDevicesView(QWidget* parent)
    : QTreeView(parent)
    , m_nodeCell(new CVNodeCellView(this))
    , m_deviceCell(new CVDeviceCellView(this))
{
    setObjectName(QStringLiteral("devicesView"));
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setIndentation(0);
    setRootIsDecorated(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new RowDelegate(this, m_nodeCell, m_deviceCell));
    setAccessibleName(Localizer::localizedStringForKey(QStringLiteral("devices-list-name")));
}

void CVDevicesView::reset()
{
    QTreeView::reset();
    m_expandedStatesForgotten = true;
}

void CVDevicesView::setDevicesModel(CVDevicesModel* model)
{
    if (m_model)
        disconnect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, nullptr);
    m_model = model;
    setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { m_currentBeforeReset = m_model ? m_model->itemAt(currentIndex()) : nullptr; });
    }
}

std::pair<QModelIndex, QModelIndex> CVDevicesView::shownRows() const
{
    const QRect area = viewport()->rect();
    return {indexAt(area.topLeft()), indexAt(area.bottomLeft())};
}

bool CVDevicesView::mayShowRows(const QModelIndex& first, const QModelIndex& last) const
{
    const auto [top, bottom] = m_shownWhileChanging ? *m_shownWhileChanging : shownRows();
    // Without a row at the top (no rows, or none laid out yet) there is no cheap answer.
    if (!top.isValid() || !first.isValid() || !last.isValid())
        return true;
    if (outlineOrder(last) < outlineOrder(top))
        return false;
    return !bottom.isValid() || outlineOrder(first) <= outlineOrder(bottom);
}

QRect CVDevicesView::visualRect(const QModelIndex& index) const
{
    // Asked by the view's redraw of a changed row, once its layout is done (the view asks
    // nothing while one is pending): the rows shown are found once for all changed rows.
    if (m_changingRows && index.isValid()) {
        if (!m_shownWhileChanging)
            m_shownWhileChanging = shownRows();
        if (!mayShowRows(index, index))
            return {};
    }
    return QTreeView::visualRect(index);
}

void CVDevicesView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (m_changingRows || !model() || !topLeft.isValid() || !bottomRight.isValid()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QModelIndex parent = topLeft.parent();
    // The rows of a hidden computer's devices are not in the view: nothing to measure or draw.
    if (parent.isValid() && !isExpanded(parent))
        return;
    m_changingRows = true;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex first = model()->index(row, topLeft.column(), parent);
        QTreeView::dataChanged(first, first.siblingAtColumn(bottomRight.column()), roles);
    }
    m_changingRows = false;
    m_shownWhileChanging.reset();
}

QObject* CVDevicesView::selectedItem() const
{
    if (!m_model || !selectionModel())
        return nullptr;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->itemAt(rows.first());
}

void CVDevicesView::setSelectedItem(QObject* item)
{
    if (!m_model)
        return;
    const QModelIndex index = m_model->indexOfItem(item);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QMenu* CVDevicesView::menuForEvent(const QPoint& viewportPoint)
{
    return menuForIndex(indexAt(viewportPoint));
}

QMenu* CVDevicesView::menuForIndex(const QModelIndex& index)
{
    if (!index.isValid() || !m_menuForItem || !m_model)
        return nullptr;
    return m_menuForItem(m_model->itemAt(index));
}

void CVDevicesView::setInvitesShownFor(const Device* device)
{
    m_invitesShownFor = device;
    viewport()->update();
}

int CVDevicesView::partAt(const QModelIndex& index, const QPoint& point) const
{
    const Device* device = m_model ? m_model->deviceAt(index) : nullptr;
    if (!device)
        return index.isValid() ? int(CVDeviceCellView::Part::Row) : int(CVDeviceCellView::Part::None);
    return int(CVDeviceCellView::partAt(visualRect(index), *device, font(), point));
}

void CVDevicesView::setHover(const QModelIndex& index, int part)
{
    if (m_hovered == index && m_hoveredPart == part)
        return;
    const QModelIndex previous = m_hovered;
    m_hovered = index;
    m_hoveredPart = part;
    if (previous.isValid())
        viewport()->update(visualRect(previous));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void CVDevicesView::clickPart(const QModelIndex& index, int part)
{
    Device* device = m_model ? m_model->deviceAt(index) : nullptr;
    if (!device)
        return;
    switch (CVDeviceCellView::Part(part)) {
    case CVDeviceCellView::Part::Main:
        if (device->isButtonEnabled())
            device->buttonClicked();
        break;
    case CVDeviceCellView::Part::Accept:
        if (device->showAcceptButton() && !device->incomingInviteAccepted())
            device->acceptInvite(std::nullopt);
        break;
    case CVDeviceCellView::Part::Invites:
        emit invitesRequested(device, visualRect(index));
        break;
    case CVDeviceCellView::Part::CloseError:
        device->closeError();
        break;
    case CVDeviceCellView::Part::None:
    case CVDeviceCellView::Part::Row:
        break;
    }
}

int CVDevicesView::focusedPart(const QModelIndex& index) const
{
    return hasFocus() && index.isValid() && index == currentIndex() ? m_focusedPart : 0;
}

void CVDevicesView::setFocusedPart(int part)
{
    if (m_focusedPart == part)
        return;
    m_focusedPart = part;
    const QModelIndex current = currentIndex();
    if (current.isValid())
        viewport()->update(visualRect(current));
    tellScreenReaderFocusedPart();
}

void CVDevicesView::tellScreenReaderFocusedPart()
{
    if (!m_model)
        return;
    const QModelIndex current = currentIndex();
    const Device* device = m_model->deviceAt(current);
    m_model->setKeyboardButton(current, device ? CVDeviceCellView::partTitle(CVDeviceCellView::Part(m_focusedPart), *device) : QString());
    if (!device || !hasFocus() || !QAccessible::isActive())
        return;
    // The row's cell takes the focus anew, so that its description, now naming the button, is read.
    int visualRow = 0;
    for (QModelIndex above = indexAbove(current); above.isValid(); above = indexAbove(above))
        ++visualRow;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
    if (QAccessibleInterface* cell = table ? table->cellAt(visualRow, current.column()) : nullptr) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

bool CVDevicesView::moveFocusedPart(bool next)
{
    const Device* device = m_model ? m_model->deviceAt(currentIndex()) : nullptr;
    if (!device) {
        setFocusedPart(0);
        return false;
    }
    // The parts stand in the order of their values, so a button that has gone since the
    // keyboard moved to it (disabled while its operation runs, say) still has its place.
    const QList<CVDeviceCellView::Part> parts = CVDeviceCellView::keyboardParts(*device);
    if (next) {
        for (CVDeviceCellView::Part part : parts) {
            if (int(part) > m_focusedPart) {
                setFocusedPart(int(part));
                return true;
            }
        }
        setFocusedPart(0);
        return false;
    }
    if (!m_focusedPart)
        return false;
    int previous = 0;
    for (CVDeviceCellView::Part part : parts)
        if (int(part) < m_focusedPart)
            previous = int(part);
    setFocusedPart(previous);
    return true;
}

bool CVDevicesView::focusNextPrevChild(bool next)
{
    if (hasFocus() && moveFocusedPart(next))
        return true;
    return QTreeView::focusNextPrevChild(next);
}

void CVDevicesView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Another row starts on the row itself; the row that a reset took away and gives back keeps
    // the button the keyboard was on.
    const bool backAfterReset = m_currentBeforeReset && m_model && m_model->itemAt(current) == m_currentBeforeReset;
    m_currentBeforeReset = nullptr;
    if (!backAfterReset)
        setFocusedPart(0);
    QTreeView::currentChanged(current, previous);
    if (backAfterReset && m_focusedPart)
        tellScreenReaderFocusedPart();
}

void CVDevicesView::focusInEvent(QFocusEvent* event)
{
    // The base makes the first row current without selecting it, and only a selected row is
    // drawn as such: the keyboard's row would show only after an arrow key.
    // A click selects the row it is on itself.
    QTreeView::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason || !selectionModel() || selectionModel()->hasSelection())
        return;
    if (!currentIndex().isValid())
        selectionModel()->setCurrentIndex(moveCursor(MoveHome, Qt::NoModifier), QItemSelectionModel::NoUpdate);
    if (currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CVDevicesView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const
{
    // Rows draw their whole width; a computer row draws its own arrow.
}

bool CVDevicesView::toggleAtDisclosure(const QModelIndex& index, const QPoint& point)
{
    if (!m_model || !m_model->nodeAt(index) || m_model->rowCount(index) == 0
        || !CVNodeCellView::disclosureFrame(visualRect(index)).contains(point))
        return false;
    setExpanded(index, !isExpanded(index));
    return true;
}

void CVDevicesView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setHover(index, partAt(index, event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
}

void CVDevicesView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && toggleAtDisclosure(index, event->position().toPoint())) {
        event->accept();
        return;
    }
    const int part = partAt(index, event->position().toPoint());
    if (event->button() == Qt::LeftButton && part > int(CVDeviceCellView::Part::Row)) {
        m_pressed = index;
        m_pressedPart = part;
        viewport()->update(visualRect(index));
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CVDevicesView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedPart) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const int part = m_pressedPart;
        const QModelIndex pressed = m_pressed;
        m_pressedPart = 0;
        m_pressed = QPersistentModelIndex();
        viewport()->update();
        if (index == pressed && partAt(index, event->position().toPoint()) == part)
            clickPart(index, part);
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void CVDevicesView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // On the arrow the second click of a double click is one more click on it.
    if (event->button() == Qt::LeftButton && toggleAtDisclosure(indexAt(event->position().toPoint()), event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void CVDevicesView::leaveEvent(QEvent* event)
{
    setHover(QModelIndex(), 0);
    QTreeView::leaveEvent(event);
}

void CVDevicesView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() != QContextMenuEvent::Keyboard) {
        if (QMenu* menu = menuForEvent(event->pos()))
            menu->exec(event->globalPos());
        return;
    }
    // From the keyboard: the selected row's menu, opened on that row.
    const QRect row = visualRect(currentIndex());
    if (QMenu* menu = menuForIndex(currentIndex()))
        menu->exec(viewport()->mapToGlobal(QPoint(row.left() + row.height() / 2, row.center().y())));
}

void CVDevicesView::keyPressEvent(QKeyEvent* event)
{
    // Without the focus the key is one that an open editor passed on (the Enter that confirmed
    // its text): it was the editor's, and presses nothing here.
    if (!hasFocus()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint(), modifiers);
        contextMenuEvent(&menuKey);
        event->accept();
        return;
    }
    const Device* device = m_model ? m_model->deviceAt(currentIndex()) : nullptr;
    if (isPressKey(*event) && modifiers == Qt::NoModifier && device) {
        // On a button that has gone since (the invites button of a device just locked, say)
        // the key is the row's own.
        const bool onButton = CVDeviceCellView::keyboardParts(*device).contains(CVDeviceCellView::Part(m_focusedPart));
        clickPart(currentIndex(), onButton ? m_focusedPart : int(CVDeviceCellView::Part::Main));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
