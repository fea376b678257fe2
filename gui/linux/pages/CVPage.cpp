#include "pages/CVPage.h"

#include <QPaintEvent>
#include <QPainter>

CVPage::CVPage(QWidget* parent) : QWidget(parent) {}

void CVPage::setIcon(const QPixmap& icon)
{
    m_icon = icon;
    update();
}

void CVPage::setBackgroundColor(const std::optional<QColor>& color)
{
    m_backgroundColor = color;
    update();
}

void CVPage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (const std::optional<QColor> color = backgroundColor())
        painter.fillRect(event->rect(), *color);
    if (!m_icon.isNull()) {
        const QSizeF size = m_icon.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2.0, kIconTop), m_icon);
    }
}
