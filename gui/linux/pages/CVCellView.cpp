/*
 * Gives the row delegates of the devices list their common behaviour: the row's size, the filling
 * of an open editor, and two painting helpers for subclasses. The model supplies the row's height
 * and the view its width. The helpers save and restore the painter, so the caller's pen, brush and
 * modes survive them.
 */
#include "pages/CVCellView.h"

#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesView.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

CVCellView::CVCellView(CVDevicesView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

const CVDevicesModel* CVCellView::devicesModel() const
{
    return m_view->devicesModel();
}

QSize CVCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the height counts: the model answers with a width of -1, so a 300-wide row keeps 300.
    const QSize size = index.data(Qt::SizeHintRole).toSize();
    return QSize(option.rect.width(), size.height());
}

void CVCellView::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // A reload never takes the typed text, nor the cursor and selection of an unchanged field.
    auto* field = qobject_cast<QLineEdit*>(editor);
    // Setting even an equal text would move the cursor, hence the second test.
    if (field && (field->isModified() || field->text() == index.data(Qt::EditRole).toString()))
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

void CVCellView::drawBackgroundRect(QPainter& painter, const QRect& rect, const QColor& color) const
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(rect, color);
    painter.restore();
}

void CVCellView::drawSelectionFrame(QPainter& painter, const QStyleOptionViewItem& option) const
{
    if (!(option.state & QStyle::State_Selected))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight), 2.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 2.0, 2.0);
    painter.restore();
}
