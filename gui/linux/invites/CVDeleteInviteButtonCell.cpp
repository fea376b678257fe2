/*
 * Draws a localized title as a link in a table cell and turns a left click in the cell into a
 * setData call on the model. The delegate keeps no state: painting and measuring both use title()
 * and titleFont(), so the width hint fits what is drawn. What the click does is left to the model.
 */
#include "invites/CVDeleteInviteButtonCell.h"

#include "text/Localizer.h"
#include "controls/CVColors.h"
#include "controls/FocusFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr quint32 kLinkColor = 0x118AFB;
constexpr int kTitlePixelSize = 13;

} // namespace

QString CVDeleteInviteButtonCell::title()
{
    return Localizer::localizedStringForKey(QStringLiteral("invite/delete.button"));
}

QFont CVDeleteInviteButtonCell::titleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(kTitlePixelSize);
    return font;
}

void CVDeleteInviteButtonCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row's own background first, then the link in place of a button image, with the
    // keyboard's frame of the application's buttons rather than the style's.
    QStyleOptionViewItem background(option);
    // Cleared in a copy, so the style draws no focus mark of its own; the test further down reads
    // the untouched option.
    background.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, background, index);
    painter->save();
    painter->setFont(titleFont());
    painter->setPen(colorWithInt(kLinkColor));
    painter->drawText(option.rect, Qt::AlignCenter, title());
    painter->restore();
    if (option.state & QStyle::State_HasFocus)
        drawFocusFrame(*painter, option.rect, option.palette);
}

QSize CVDeleteInviteButtonCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(titleFont());
    // The width is that of the title alone, as the title is painted and not taken from the cell's
    // display text. The height never falls below the base class's hint for the row.
    return QSize(metrics.horizontalAdvance(title()), std::max(base.height(), metrics.height()));
}

bool CVDeleteInviteButtonCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                           const QModelIndex& index)
{
    // Only a button release acts; presses, moves and other events keep the default handling.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint()))
        model->setData(index, true, Qt::EditRole);
    // A release counts as handled whichever button it was and wherever it fell, so the base class
    // does not act on it as well.
    return true;
}
