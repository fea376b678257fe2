#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>

class CVInvitesViewController;
class Device;
class QFrame;
class QWidget;

// The one invites popover of the application: a popup frame below a device's row that shows the
// invites of one device at a time. The frame is made at a show and dropped when it closes (a
// click outside it closes it); its content, made once, goes from one frame to the next. A modal
// alert that closes it as it opens brings it back once answered.
// Main thread only.
class InvitesPopover : public QObject
{
    Q_OBJECT
public:
    static InvitesPopover& instance();

    // Shows the device's invites in a popup of the rectangle's size (growing to fit its
    // content) just below the rectangle, given in the view's coordinates.
    void showBelowRect(const QRect& rect, QWidget* view, Device* device);
    // Closes the popup when there is one.
    void hide();

    bool isShown() const { return m_isShown; }
    // The device whose invites are shown, or were last; nullptr once it is gone.
    Device* device() const { return m_device; }
    // The device while its popup is on screen; nullptr otherwise.
    Device* shownDevice() const { return m_isShown ? m_device.data() : nullptr; }

    CVInvitesViewController* controller() const { return m_controller; }
    QFrame* popover() const;

signals:
    void deviceChanged();
    void isShownChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InvitesPopover();

    void makePopover();
    void setDevice(Device* device);
    // The modal window that runs once the popup closed, if any, is waited for; its hiding
    // brings the popup back.
    void waitForAlert();
    void stopWaitingForAlert();
    void returnAfterAlert();
    void popoverDidShow();
    void popoverDidClose();
    // Reloads the table and fits the popup to it.
    void reload();

    CVInvitesViewController* m_controller;
    QPointer<QFrame> m_popover;
    QPointer<QWidget> m_anchorWindow;
    // The modal window whose showing closed the popup, until it hides.
    QPointer<QWidget> m_closedByAlert;
    bool m_mayReturn = false;
    QPointer<Device> m_device;
    QMetaObject::Connection m_invitesObservation;
    QMetaObject::Connection m_deviceGone;
    QSize m_anchorSize;
    QPoint m_anchorPoint;
    bool m_isShown = false;
};
