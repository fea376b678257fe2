#include "controls/CVNotificationController.h"

#include "controls/CVAutoLayout.h"
#include "controls/CVNotificationLabel.h"
#include "controls/CVNotificationView.h"

QWidget* CVNotificationController::loadView()
{
    return new CVNotificationView;
}

void CVNotificationController::viewDidLoad()
{
    CVViewController::viewDidLoad();
    CVAutoLayout::constrain(view(), CVLayoutAttribute::Height, kHeight);
}

CVNotificationView* CVNotificationController::notificationView()
{
    return static_cast<CVNotificationView*>(view());
}

void CVNotificationController::set(CVNotificationType type, const QString& text, const QUrl& url)
{
    notificationView()->set(type, text, url);
}

QString CVNotificationController::text()
{
    return notificationView()->messageTextField()->text();
}
