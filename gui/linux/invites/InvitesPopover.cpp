#include "invites/InvitesPopover.h"

#include "invites/CVInvitesViewController.h"
#include "model/Device.h"
#include "model/ModelKeys.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>

#include <utility>

InvitesPopover& InvitesPopover::instance()
{
    static InvitesPopover popover;
    return popover;
}

InvitesPopover::InvitesPopover()
    : m_controller(new CVInvitesViewController([this] { return m_device.data(); }, this))
{
}

QFrame* InvitesPopover::popover() const
{
    return m_popover;
}

void InvitesPopover::showBelowRect(const QRect& rect, QWidget* view, Device* device)
{
    if (!view)
        return;
    // Moving the popover to its row after a reload leaves the keyboard where the user put it.
    const bool opening = !m_popover || !m_popover->isVisible() || m_device != device;
    setDevice(device);
    stopWaitingForAlert();
    m_anchorWindow = view->window();
    if (!m_popover)
        makePopover();
    m_anchorSize = rect.size();
    m_anchorPoint = view->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1));
    reload();
    if (!m_popover->isVisible())
        m_popover->show();
    if (opening)
        m_controller->view()->setFocus();
}

void InvitesPopover::makePopover()
{
    // A child of the anchor's window: it goes with that window at the latest.
    m_popover = new QFrame(m_anchorWindow, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("invitesPopover"));
    m_popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_controller->view());
    m_controller->view()->show();
    m_popover->installEventFilter(this);
    // Gone with its window while on screen.
    connect(m_popover, &QObject::destroyed, this, [this] { popoverDidClose(); });
}

void InvitesPopover::hide()
{
    if (m_popover)
        m_popover->close();
    stopWaitingForAlert();
}

void InvitesPopover::waitForAlert()
{
    if (!std::exchange(m_mayReturn, false))
        return;
    QWidget* alert = QApplication::activeModalWidget();
    if (!alert)
        return;
    m_closedByAlert = alert;
    alert->installEventFilter(this);
}

void InvitesPopover::stopWaitingForAlert()
{
    m_mayReturn = false;
    if (m_closedByAlert)
        m_closedByAlert->removeEventFilter(this);
    m_closedByAlert = nullptr;
}

void InvitesPopover::returnAfterAlert()
{
    if (m_popover || !m_device || !m_anchorWindow || !m_anchorWindow->isVisible())
        return;
    makePopover();
    reload();
    m_popover->show();
    m_controller->view()->setFocus();
}

void InvitesPopover::setDevice(Device* device)
{
    if (m_device == device)
        return;
    disconnect(m_invitesObservation);
    disconnect(m_deviceGone);
    m_device = device;
    if (device) {
        m_invitesObservation = device->observe(ModelKey::outgoingInvites, this, [this] { reload(); });
        // A device that goes shows no rows.
        m_deviceGone = connect(device, &QObject::destroyed, this, [this] { reload(); }, Qt::QueuedConnection);
    }
    emit deviceChanged();
}

bool InvitesPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closedByAlert && event->type() == QEvent::Hide) {
        stopWaitingForAlert();
        QMetaObject::invokeMethod(this, &InvitesPopover::returnAfterAlert, Qt::QueuedConnection);
    } else if (watched == m_popover) {
        if (event->type() == QEvent::Show)
            popoverDidShow();
        else if (event->type() == QEvent::Hide)
            popoverDidClose();
    }
    return QObject::eventFilter(watched, event);
}

void InvitesPopover::popoverDidShow()
{
    if (m_isShown)
        return;
    m_isShown = true;
    emit isShownChanged();
}

void InvitesPopover::popoverDidClose()
{
    // The next show makes a new popup around the same content, so that an address typed and
    // not yet sent is still there. Meanwhile the content waits hidden in the popup's window,
    // which also takes it along when it goes (no widget may outlive the application object).
    if (QFrame* closed = m_popover.data()) {
        m_popover = nullptr;
        // An alert (about the address sent, say) closes the popup as it opens, before it counts
        // as modal: once it runs, the popup waits for its answer to come back.
        stopWaitingForAlert();
        if (m_device) {
            m_mayReturn = true;
            QMetaObject::invokeMethod(this, &InvitesPopover::waitForAlert, Qt::QueuedConnection);
        }
        closed->removeEventFilter(this);
        closed->disconnect(this);
        if (m_controller->isViewLoaded()) {
            QWidget* content = m_controller->view();
            content->hide();
            content->setParent(closed->parentWidget());
        }
        closed->deleteLater();
    }
    if (!m_isShown)
        return;
    m_isShown = false;
    emit isShownChanged();
}

void InvitesPopover::reload()
{
    m_controller->reloadData();
    if (!m_popover)
        return;
    m_popover->setFixedWidth(m_anchorSize.width());
    m_popover->setMinimumHeight(m_anchorSize.height());
    m_popover->adjustSize();
    // The content's corner, not the window frame's, meets the row's edge.
    m_popover->setGeometry(QRect(m_anchorPoint, m_popover->size()));
}
