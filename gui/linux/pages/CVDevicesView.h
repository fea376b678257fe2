#pragma once

#include "pages/CVDevicesModel.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <optional>
#include <utility>

class CVDeviceCellView;
class CVNodeCellView;
class Device;
class QMenu;

// The outline of computers and their devices. Computers are drawn by CVNodeCellView, devices by
// CVDeviceCellView; the view tracks the pointer over the rows and their buttons, turns clicks
// on a device row's buttons into the device's actions and on a computer row's arrow into
// showing or hiding its devices. From the keyboard Tab goes through the current device row's
// buttons, and Enter or Space presses the one it is on.
class CVDevicesView : public QTreeView
{
    Q_OBJECT
public:
    explicit CVDevicesView(QWidget* parent = nullptr);

    void setDevicesModel(CVDevicesModel* model);
    CVDevicesModel* devicesModel() const { return m_model; }

    QObject* selectedItem() const;
    // Selects the item's row alone when it has one; otherwise nothing.
    void setSelectedItem(QObject* item);

    // The context menu of the row under the point (viewport coordinates); nullptr for none.
    using MenuForItem = std::function<QMenu*(QObject* item)>;
    void setMenuForItem(MenuForItem menuForItem) { m_menuForItem = std::move(menuForItem); }
    QMenu* menuForEvent(const QPoint& viewportPoint);

    // Hover and press state read by the row drawing.
    QPersistentModelIndex hoveredIndex() const { return m_hovered; }
    int hoveredPart() const { return m_hoveredPart; }
    int pressedPart() const { return m_pressedPart; }
    // The device whose invites popover is open, told by the popover's owner.
    const Device* invitesShownFor() const { return m_invitesShownFor; }
    void setInvitesShownFor(const Device* device);

    // Whether the view forgot the rows' expanded states (it was reset) since the last call.
    bool takeExpandedStatesForgotten() { return std::exchange(m_expandedStatesForgotten, false); }
    void reset() override;
    bool editing() const { return state() == EditingState; }

    // Whether a row from first to last, in the outline's order, can be in the viewport. Rows out
    // of sight need no redraw, and locating one costs a walk over every row above it; this
    // walks only from the top of the list to the viewport.
    bool mayShowRows(const QModelIndex& first, const QModelIndex& last) const;
    // While rows change, one out of sight has no rectangle to redraw.
    QRect visualRect(const QModelIndex& index) const override;

    // A device row's buttons as in a click (tests and keyboard use).
    void clickPart(const QModelIndex& index, int part);
    // The button of the row that Tab moved the keyboard to: for the current row while the
    // view has the focus, 0 (the row itself) otherwise.
    int focusedPart(const QModelIndex& index) const;

signals:
    // The invites button of a device row: anchor is the row in viewport coordinates.
    void invitesRequested(Device* device, const QRect& anchor);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Enter or Space on a device row presses the button Tab moved to, else its main button;
    // Shift+F10 opens the selected row's menu, as the Menu key does. Only while the view itself
    // has the focus: an open editor's keys are the editor's alone.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go through the current device row's buttons before they leave the view.
    bool focusNextPrevChild(bool next) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The row the keyboard is on is selected as the list gets the focus, so that it shows.
    void focusInEvent(QFocusEvent* event) override;
    // Row by row: the view measures each again and redraws it where it is in sight. A range
    // would have the view locate every row of it from the top of the list.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = QList<int>()) override;

private:
    QMenu* menuForIndex(const QModelIndex& index);
    int partAt(const QModelIndex& index, const QPoint& point) const;
    // A click on a computer row's arrow shows or hides its devices; false elsewhere.
    bool toggleAtDisclosure(const QModelIndex& index, const QPoint& point);
    void setHover(const QModelIndex& index, int part);
    // The next or previous button of the current row; false when Tab leaves the row.
    bool moveFocusedPart(bool next);
    void setFocusedPart(int part);
    // The model's description of the current row names the button the keyboard is on, and a
    // screen reader hears of it.
    void tellScreenReaderFocusedPart();

    // The rows at the viewport's top and bottom (the latter invalid below the last row).
    std::pair<QModelIndex, QModelIndex> shownRows() const;

    QPointer<CVDevicesModel> m_model;
    CVNodeCellView* m_nodeCell = nullptr;
    CVDeviceCellView* m_deviceCell = nullptr;
    MenuForItem m_menuForItem;
    QPersistentModelIndex m_hovered;
    int m_hoveredPart = 0;
    int m_pressedPart = 0;
    QPersistentModelIndex m_pressed;
    int m_focusedPart = 0;
    // The current row's item when the model was last reset, until the row is current again:
    // the keyboard stays on the button it was on.
    QPointer<QObject> m_currentBeforeReset;
    const Device* m_invitesShownFor = nullptr;
    bool m_expandedStatesForgotten = false;
    // Set while the view handles changed rows; the rows shown, found once for all of them.
    bool m_changingRows = false;
    mutable std::optional<std::pair<QModelIndex, QModelIndex>> m_shownWhileChanging;
};
