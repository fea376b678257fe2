#include "controls/CVColoredButton.h"

#include "controls/CVImages.h"

#include <QPainter>

CVColoredButton::CVColoredButton(std::unique_ptr<CVColoredButtonCell> cell, QWidget* parent)
    : QPushButton(parent)
    , m_cell(std::move(cell))
{
    setFlat(true);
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
}
