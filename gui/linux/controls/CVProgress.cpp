#include "controls/CVProgress.h"

#include "controls/CVImages.h"

#include <QPainter>
#include <QTimer>

CVProgress::CVProgress(QWidget* parent)
    : CVProgressIndicator(parent)
    , m_progressImage(CVImages::named(QStringLiteral("spinner")))
{
    // The picture fills the view, so a layout must not stretch it out of shape.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CVProgress::start()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(kTickMs);
        connect(m_timer, &QTimer::timeout, this, &CVProgress::rotate);
    }
    show();
    if (isVisible())
        m_timer->start();
}

// A spinner on a page that is not shown wakes nobody: it ticks only while it is on screen.
void CVProgress::showEvent(QShowEvent* event)
{
    if (m_timer && !m_timer->isActive())
        m_timer->start();
    CVProgressIndicator::showEvent(event);
}

void CVProgress::hideEvent(QHideEvent* event)
{
    if (m_timer)
        m_timer->stop();
    CVProgressIndicator::hideEvent(event);
}

void CVProgress::stop()
{
    delete m_timer;
    hide();
}

void CVProgress::rotate()
{
    m_angle = (m_angle + 1) % 4;
    update();
}

void CVProgress::setProgressImage(const QImage& image)
{
    m_progressImage = image;
    updateGeometry();
    update();
}

QSize CVProgress::sizeHint() const
{
    return m_progressImage.isNull() ? QSize(32, 32) : m_progressImage.size();
}

void CVProgress::paintEvent(QPaintEvent*)
{
    if (m_progressImage.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Turned about the centre of the place where it is drawn, so that it stays in place
    // whatever the view's size.
    const QRectF bounds = rect();
    painter.translate(bounds.center());
    painter.rotate(90.0 * m_angle);
    painter.translate(-bounds.center());
    painter.drawImage(bounds, m_progressImage);
}
