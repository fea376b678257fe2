#include "controls/CVColoredButton.h"

#include "controls/CVImages.h"
#include "controls/FocusFrame.h"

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
        drawFocusFrame(painter, bounds, palette());
}
