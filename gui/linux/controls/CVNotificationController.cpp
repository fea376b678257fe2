/*
 * Wraps a CVNotificationView as a view controller: loadView creates the bar, viewDidLoad gives it
 * its starting height, and the other calls pass straight through to it.
 */
#include "controls/CVNotificationController.h"

#include "controls/CVNotificationView.h"

QWidget* CVNotificationController::loadView()
{
    return new CVNotificationView;
}

void CVNotificationController::viewDidLoad()
{
    CVViewController::viewDidLoad();
    // At least this high; a notice that wraps makes it higher.
    view()->setMinimumHeight(kHeight);
    notificationView()->resize(view()->width(), kHeight);
}

CVNotificationView* CVNotificationController::notificationView()
{
    // The static cast relies on loadView creating exactly this type.
    return static_cast<CVNotificationView*>(view());
}

void CVNotificationController::set(CVNotificationType type, const QString& text, const QUrl& url)
{
    notificationView()->set(type, text, url);
}

QString CVNotificationController::text()
{
    return notificationView()->text();
}
