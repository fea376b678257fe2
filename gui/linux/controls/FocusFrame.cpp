/*
 * Strokes two nested rounded outlines just inside the bounds and hands the painter back with its
 * state unchanged.
 */
#include "controls/FocusFrame.h"

#include <QPainter>
#include <QPalette>

void drawFocusFrame(QPainter& painter, const QRectF& bounds, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
    // A stroke lies half on each side of its path: inset by 1, the 2-wide pen covers 0 to 2 from
    // the edge, and the 1-wide line inset by 2.5 then covers 2 to 3.
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 4, 4);
    painter.setPen(QPen(palette.color(QPalette::Base), 1));
    painter.drawRoundedRect(bounds.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
    painter.restore();
}
