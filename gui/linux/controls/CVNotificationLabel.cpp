#include "controls/CVNotificationLabel.h"

#include "CorvantiSite.h"
#include "controls/PressKey.h"

#include <QKeyEvent>
#include <QMouseEvent>

CVNotificationLabel::CVNotificationLabel(QWidget* parent) : QLabel(parent)
{
    // A click opens the link; it never selects text. Only a link is reached by Tab (setUrl).
    setTextInteractionFlags(Qt::NoTextInteraction);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

void CVNotificationLabel::setUrl(const QUrl& url)
{
    m_url = url;
    if (m_url.isEmpty()) {
        unsetCursor();
        setFocusPolicy(Qt::NoFocus);
        clearFocus();
    } else {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    update();
}

void CVNotificationLabel::mousePressEvent(QMouseEvent* event)
{
    if (!m_url.isEmpty() && event->button() == Qt::LeftButton)
        CorvantiSite::openExternal(m_url);
    event->accept();
}

void CVNotificationLabel::keyPressEvent(QKeyEvent* event)
{
    if (!isPressKey(*event) || m_url.isEmpty()) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    CorvantiSite::openExternal(m_url);
}
