#pragma once

#include "AppDelegate.h"
#include "controls/CVNotificationStyle.h"
#include "pages/CVPage.h"
#include "pages/CVViewController.h"

#include <QPointer>

#include <functional>

class CVNotificationController;

// A page of the main window. The router asks canHidePage before it leaves the page and calls
// pageWillHide / pageDidShow around every switch. Each page has one notification bar, which
// covers the top of the page across its full width while a notice is shown.
class CVPageController : public CVViewController
{
    Q_OBJECT
public:
    explicit CVPageController(AppDelegate* delegate, QObject* parent = nullptr);

    virtual bool canHidePage() const { return true; }
    virtual void pageWillHide() {}
    virtual void pageDidShow() {}
    // Shows the splash page in its waiting state.
    virtual void logIn();

    AppDelegate* delegate() const { return m_delegate; }
    CVPage* page() { return static_cast<CVPage*>(view()); }
    // The class name without "CV" and "Controller".
    QString pageName() const;

    CVNotificationController* notification();
    // A second notice replaces the first: the bar is reused.
    void showNotification(const QString& text, CVNotificationType type);
    void notifyError(const QString& text);
    void notifyInfo(const QString& text);
    void hideNotificationArea();
    // Removes the bar only when it shows this text; true when it did.
    bool hideNotificationWithText(const QString& text);
    virtual void addNotificationArea(QWidget* bar);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    // The page view of this kind of page; content goes into its vertical layout.
    virtual CVPage* createPage();
    // Escape on the page, its fields included, runs the action.
    void bindCancelKey(std::function<void()> action);

private:
    QPointer<AppDelegate> m_delegate;
    QPointer<CVNotificationController> m_notification;
};
