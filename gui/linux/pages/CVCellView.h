#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class CVDevicesModel;
class CVDevicesView;

// The drawing shared by the rows of the devices list: the row filled with its background
// colour and, on the selected row, a 2-point rounded frame in the selection colour. Texts keep
// their own colours in a selected row.
class CVCellView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CVCellView(CVDevicesView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Keeps the typed text: a redraw of the row while it is edited does not reset the editor.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

protected:
    CVDevicesView* devicesView() const { return m_view; }
    const CVDevicesModel* devicesModel() const;
    void drawBackgroundRect(QPainter& painter, const QRect& rect, const QColor& color) const;
    void drawSelectionFrame(QPainter& painter, const QStyleOptionViewItem& option) const;

private:
    CVDevicesView* m_view;
};
