#pragma once

#include "pages/CVCellView.h"
#include "pages/CVDevicesRules.h"

#include <QHash>

class Device;

// A device's row: its icon, description and status line, its buttons (invites, main action,
// accept) after the description, and with an error the red band holding the error line and
// its close button, which shows only while the pointer is over the row.
class CVDeviceCellView : public CVCellView
{
    Q_OBJECT
public:
    using CVCellView::CVCellView;

    // The parts of a row that react to the pointer; the buttons in the order they stand.
    enum class Part { None, Row, Invites, Main, Accept, CloseError };

    struct Frames
    {
        QRect icon;
        QRect description;
        QRect status;
        QHash<DeviceRowButton, QRect> buttons;
        QRect errorLine;
        QRect closeError;

        // Where the part stands; empty for the row itself or a part not shown.
        QRect of(Part part) const;
    };
    static Part partOf(DeviceRowButton button);
    static Frames framesFor(const QRect& row, const Device& device, const QFont& font);
    static Part partAt(const QRect& row, const Device& device, const QFont& font, const QPoint& point);
    // The buttons that Tab goes through, in the order they stand: those shown and enabled,
    // then the error line's close button.
    static QList<Part> keyboardParts(const Device& device);
    // What a screen reader calls the button; empty for the row itself.
    static QString partTitle(Part part, const Device& device);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Everything the row's picture depends on, apart from its place and the selection frame.
    QString lookKey(const QStyleOptionViewItem& option, const Device& device, const QModelIndex& index) const;
    void paintContent(QPainter& painter, const QRect& row, const QStyleOptionViewItem& option, const Device& device,
                      const QModelIndex& index) const;
    void drawButton(QPainter& painter, DeviceRowButton kind, const QRect& frame, const Device& device, const QModelIndex& index) const;
    static void drawKeyboardFocus(QPainter& painter, Part part, const Frames& frames, const QPalette& palette);
};
