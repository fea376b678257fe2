/*
 * Draws a computer's row in the devices list and places the field used to rename it. paint()
 * gathers what the row's look depends on into a key, and paintContent draws the picture kept under
 * that key. textFrames shares out the width between name and status. The fixed offsets keep the
 * parts in separate columns: the arrow at 4 to 15, the indicator at 22 to 33 and the name from 40.
 */
#include "pages/CVNodeCellView.h"

#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"
#include "controls/CVColors.h"
#include "controls/CVImages.h"
#include "controls/ComposedPixmap.h"
#include "model/Node.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesRules.h"
#include "pages/CVDevicesView.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

QRect CVNodeCellView::disclosureFrame(const QRect& row)
{
    return QRect(row.left() + 4, row.center().y() - 6, 12, 12);
}

QRect CVNodeCellView::nameFrame(const QRect& row)
{
    // Half the row, but at least 40 pixels: a row 300 wide gives a name frame of 150, one 60 wide
    // gives 40.
    return QRect(row.left() + 40, row.top() + 4, std::max(40, row.width() / 2), row.height() - 8);
}

void CVNodeCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Node* node = devicesModel()->nodeAt(index);
    if (!node)
        return;
    // The row is opaque, so a copy of it as painted before looks the same and spares laying out
    // the texts again.
    const QRect row = option.rect;
    const Disclosure disclosure = devicesModel()->rowCount(index) == 0 ? Disclosure::None
        : devicesView()->isExpanded(index)                          ? Disclosure::Open
                                                                    : Disclosure::Closed;
    // Whatever paintContent draws from must be in this key, or a row would keep showing an old
    // picture after a change. The colours are covered by local().
    ComposedKey key;
    key << QStringLiteral("node") << composedFontKey(option.font) << qint64(node->local()) << qint64(disclosure)
        << node->imageName() << node->displayedName().richText() << node->status();
    drawComposed(*painter, row, key.text(), [&](QPainter& picture) {
        // Drawn from 0, 0 so that the picture does not depend on where the row is scrolled to.
        QStyleOptionViewItem atOrigin(option);
        atOrigin.rect = QRect(QPoint(0, 0), row.size());
        paintContent(picture, atOrigin, *node, disclosure);
    }, colorWithInt(nodeRowColors(node->local()).background));
    // The frame goes on top of the finished picture, so selecting a row needs no new one.
    drawSelectionFrame(*painter, option);
}

void CVNodeCellView::paintContent(QPainter& painter, const QStyleOptionViewItem& option, const Node& node, Disclosure disclosure) const
{
    const NodeRowColors colors = nodeRowColors(node.local());
    drawBackgroundRect(painter, option.rect, colorWithInt(colors.background));
    if (disclosure != Disclosure::None)
        drawDisclosure(painter, disclosureFrame(option.rect), disclosure == Disclosure::Open, colorWithInt(colors.text));
    const QImage indicator = CVImages::named(node.imageName());
    if (!indicator.isNull()) {
        // Sides longer than 12 pixels are scaled down to 12, while a smaller image keeps its own
        // size.
        const QSize size = indicator.size().boundedTo(QSize(12, 12));
        painter.drawImage(QRect(QPoint(option.rect.left() + 22, option.rect.center().y() - size.height() / 2), size), indicator);
    }
    // The name (another account's e-mail in bold), cut short where needed, then the status.
    const TextFrames frames = textFrames(option.rect, option.font, node.displayedName(), node.status());
    const NodeDisplayedName name = node.displayedName();
    QFont bold(option.font);
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold);
    const QFontMetricsF metrics(option.font);
    painter.save();
    painter.setPen(colorWithInt(colors.text));
    painter.setClipRect(frames.name);
    QRectF rest = frames.name;
    if (!name.host.isNull()) {
        // The e-mail is served first and the name gets what it leaves: in a frame of 100, an
        // e-mail of 60 leaves 40 for the separator and the name.
        const QString host = boldMetrics.elidedText(isolatedText(name.host), Qt::ElideRight, rest.width());
        painter.setFont(bold);
        painter.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft, host);
        rest.setLeft(rest.left() + boldMetrics.horizontalAdvance(host));
    }
    const QString separator = name.host.isNull() ? QString() : QStringLiteral(" / ");
    painter.setFont(option.font);
    painter.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(separator + isolatedText(name.name), Qt::ElideRight, std::max(0.0, rest.width())));
    // The status lies outside the name's frame and would be clipped away.
    painter.setClipping(false);
    painter.drawText(frames.status, Qt::AlignVCenter | Qt::AlignLeft, node.status());
    painter.restore();
}

CVNodeCellView::TextFrames CVNodeCellView::textFrames(const QRect& row, const QFont& font, const NodeDisplayedName& name,
                                                      const QString& status)
{
    // Measured with the fonts, separator and isolated texts that paintContent draws with; the two
    // must change together.
    QFont bold(font);
    bold.setBold(true);
    const QFontMetricsF metrics(font);
    // Whole pixels up, so that a name that fits is never cut short by rounding.
    const int naturalName = int(std::ceil(
        (name.host.isNull() ? 0.0 : QFontMetricsF(bold).horizontalAdvance(isolatedText(name.host)))
        + metrics.horizontalAdvance(name.host.isNull() ? isolatedText(name.name) : QStringLiteral(" / ") + isolatedText(name.name))));
    const QRect nameRect = nameFrame(row);
    const int gap = 12;
    const int rowEnd = row.right() - 8;
    // In a row 300 wide starting at 0, the end is 291 and 239 pixels are left for both texts. A
    // status of 120 leaves 119 for the name, so a name of 200 is cut to 119 and the status starts
    // at 171.
    const int statusWidth =
        std::min(int(std::ceil(metrics.horizontalAdvance(status))), std::max(0, rowEnd - nameRect.left() - gap));
    // The lower bound of 0 covers rows too narrow for any name. The upper one is at least 40, so
    // the bounds cannot cross.
    const int nameWidth = std::clamp(std::min(naturalName, rowEnd - nameRect.left() - gap - statusWidth), 0, nameRect.width());
    const QRect nameDrawn(nameRect.left(), row.top(), nameWidth, row.height());
    // right() is the last pixel inside the rectangle, hence the 1 before the gap.
    return {nameDrawn, QRect(nameDrawn.right() + 1 + gap, row.top(), statusWidth, row.height())};
}

void CVNodeCellView::drawDisclosure(QPainter& painter, const QRect& frame, bool open, const QColor& color)
{
    // A triangle pointing down while the devices are shown, right while they are hidden.
    const QRectF box = QRectF(frame).adjusted(2, 2, -2, -2);
    const QPolygonF triangle = open ? QPolygonF({box.topLeft(), box.topRight(), QPointF(box.center().x(), box.bottom())})
                                    : QPolygonF({box.topLeft(), QPointF(box.right(), box.center().y()), box.bottomLeft()});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(triangle);
    painter.restore();
}

QWidget* CVNodeCellView::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("nodeNameField"));
    field->setAccessibleName(withoutAccessKey(Localizer::localizedStringForKey(QStringLiteral("devices-rename-node"))));
    return field;
}

void CVNodeCellView::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The editor gets the whole name frame, not the narrower width from textFrames, so a short
    // name still has room to grow.
    editor->setGeometry(nameFrame(option.rect));
}
