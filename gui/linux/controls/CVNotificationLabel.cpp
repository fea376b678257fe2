#include "controls/CVNotificationLabel.h"

#include "CorvantiSite.h"

#include <QMouseEvent>

CVNotificationLabel::CVNotificationLabel(QWidget* parent) : QLabel(parent)
{
    // A click opens the link; it never selects text.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

void CVNotificationLabel::setUrl(const QUrl& url)
{
    m_url = url;
    if (m_url.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void CVNotificationLabel::mousePressEvent(QMouseEvent* event)
{
    if (!m_url.isEmpty() && event->button() == Qt::LeftButton)
        CorvantiSite::openExternal(m_url);
    event->accept();
}
