/*
 * Paints a button in two independent steps, the stretched picture chosen by state and the centred
 * title. Subclasses supply the picture's prefix, colours and font size, and the cell stores no
 * state, so callers pass it with each call.
 */
#include "controls/CVColoredButtonCell.h"

#include "controls/CVColors.h"
#include "controls/CVImages.h"
#include "controls/StretchableImage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

QString CVColoredButtonCell::imageName(bool highlighted, bool enabled) const
{
    // Highlighted is tested first, so a cell both highlighted and disabled shows the pressed
    // picture.
    if (highlighted)
        return imagePrefix() + QStringLiteral("_press");
    if (!enabled)
        return imagePrefix() + QStringLiteral("_disabled");
    return imagePrefix();
}

void CVColoredButtonCell::drawImage(QPainter& painter, const QRectF& bounds, bool highlighted, bool enabled) const
{
    const QImage image = CVImages::named(imageName(highlighted, enabled));
    if (!image.isNull())
        drawStretchable(painter, image, bounds, kLeftCap, kTopCap);
}

QRectF CVColoredButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame, bool enabled) const
{
    QFont font = QGuiApplication::font();
    // A size of 0 keeps the application font's own size.
    if (textFontSize() > 0)
        font.setPixelSize(textFontSize());
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, title);
    // A 40 by 16 title in a 100 by 30 frame at the origin starts at 30, 7.
    const QRectF exact(frame.x() + frame.width() / 2 - size.width() / 2,
                       frame.y() + frame.height() / 2 - size.height() / 2,
                       size.width(), size.height());
    painter.save();
    painter.setFont(font);
    painter.setPen(colorWithInt(enabled ? textColorInt() : disabledTextColorInt()));
    painter.drawText(QRectF(exact.toAlignedRect()), Qt::AlignCenter | Qt::TextSingleLine, title);
    painter.restore();
    return exact;
}
