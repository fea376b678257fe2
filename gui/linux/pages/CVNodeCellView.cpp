#include "pages/CVNodeCellView.h"

#include "controls/CVColors.h"
#include "controls/CVImages.h"
#include "controls/ComposedPixmap.h"
#include "model/Node.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesRules.h"
#include "pages/CVDevicesView.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextDocument>

QRect CVNodeCellView::disclosureFrame(const QRect& row)
{
    return QRect(row.left() + 4, row.center().y() - 6, 12, 12);
}

QRect CVNodeCellView::nameFrame(const QRect& row)
{
    return QRect(row.left() + 40, row.top() + 4, std::max(40, row.width() / 2), row.height() - 8);
}

void CVNodeCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Node* node = devicesModel()->nodeAt(index);
    if (!node)
        return;
    // The row is opaque, so a copy of it as painted before looks the same and spares laying out
    // the rich-text name again.
    const QRect row = option.rect;
    const Disclosure disclosure = devicesModel()->rowCount(index) == 0 ? Disclosure::None
        : devicesView()->isExpanded(index)                          ? Disclosure::Open
                                                                    : Disclosure::Closed;
    ComposedKey key;
    key << QStringLiteral("node") << composedFontKey(option.font) << qint64(node->local()) << qint64(disclosure)
        << node->imageName() << node->displayedName().richText() << node->status();
    drawComposed(*painter, row, key.text(), [&](QPainter& picture) {
        QStyleOptionViewItem atOrigin(option);
        atOrigin.rect = QRect(QPoint(0, 0), row.size());
        paintContent(picture, atOrigin, *node, disclosure);
    }, colorWithInt(nodeRowColors(node->local()).background));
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
        const QSize size = indicator.size().boundedTo(QSize(12, 12));
        painter.drawImage(QRect(QPoint(option.rect.left() + 22, option.rect.center().y() - size.height() / 2), size), indicator);
    }
    // The name as rich text (another account's e-mail in bold), then the status.
    QTextDocument name;
    name.setDefaultFont(option.font);
    name.setDocumentMargin(0);
    name.setHtml(node.displayedName().richText());
    const QRect nameRect = nameFrame(option.rect);
    painter.save();
    painter.translate(nameRect.left(), option.rect.center().y() - name.size().height() / 2);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, colorWithInt(colors.text));
    context.clip = QRectF(0, 0, nameRect.width(), option.rect.height());
    name.documentLayout()->draw(&painter, context);
    painter.restore();
    const int nameWidth = std::min(int(name.idealWidth()), nameRect.width());
    painter.save();
    painter.setPen(colorWithInt(colors.text));
    const QRect statusRect(nameRect.left() + nameWidth + 12, option.rect.top(),
                           std::max(0, option.rect.right() - nameRect.left() - nameWidth - 20), option.rect.height());
    painter.drawText(statusRect, Qt::AlignVCenter | Qt::AlignLeft, node.status());
    painter.restore();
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
    return field;
}

void CVNodeCellView::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(nameFrame(option.rect));
}
