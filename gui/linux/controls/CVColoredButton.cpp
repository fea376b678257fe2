#include "controls/CVColoredButton.h"

#include "controls/CVImages.h"

#include <QPainter>

CVColoredButton::CVColoredButton(std::unique_ptr<CVColoredButtonCell> cell, QWidget* parent)
    : QPushButton(parent)
    , m_cell(std::move(cell))
{
    setFlat(true);
    // Reached by Tab like any push button; the picture hides the style's focus frame, so the
    // button draws its own.
    setFocusPolicy(Qt::StrongFocus);
}

QSize CVColoredButton::sizeHint() const
{
    // Never lower than the picture, whose corners do not shrink.
    const QSize hint = QPushButton::sizeHint();
    const QImage image = CVImages::named(m_cell->imagePrefix());
    return QSize(hint.width(), std::max(hint.height(), image.height()));
}

void CVColoredButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    m_cell->drawImage(painter, bounds, isDown(), isEnabled());
    m_cell->drawTitle(painter, text(), bounds, isEnabled());
    if (hasFocus())
        drawFocusFrame(painter);
}

void CVColoredButton::drawFocusFrame(QPainter& painter) const
{
    // The highlight colour along the edge, and a light line inside it, so that the frame shows
    // on a dark picture and on a light one alike.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    painter.setPen(QPen(palette().color(QPalette::Base), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
    painter.restore();
}
