#pragma once

#include "controls/CVNotificationStyle.h"
#include "pages/CVViewController.h"

#include <QUrl>

class CVNotificationView;

// One notification bar: 30 points high, higher when its notice wraps (up to the label's most
// lines); its width given by the page that shows it.
class CVNotificationController : public CVViewController
{
    Q_OBJECT
public:
    using CVViewController::CVViewController;

    void set(CVNotificationType type, const QString& text, const QUrl& url = QUrl());
    // The text now shown.
    QString text();
    CVNotificationView* notificationView();

    static constexpr int kHeight = 30;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
};
