#pragma once

#include "AppDelegate.h"
#include "pages/CVViewController.h"

#include <QLabel>
#include <QPointer>

// A page of the main window. The router asks canHidePage before it leaves the page and calls
// pageWillHide / pageDidShow around every switch.
class CVPageController : public CVViewController
{
    Q_OBJECT
public:
    explicit CVPageController(AppDelegate* delegate, QObject* parent = nullptr);

    virtual bool canHidePage() const { return true; }
    virtual void pageWillHide() {}
    virtual void pageDidShow() {}

    AppDelegate* delegate() const { return m_delegate; }
    QWidget* page() { return view(); }

    // The notice at the top of the page: red for errors, blue for information; one per page.
    void notifyError(const QString& text);
    void notifyInfo(const QString& text);
    void hideNotificationArea();
    QString notificationText() const;

protected:
    QWidget* loadView() override;

private:
    void showNotification(const QString& text, const char* style);

    QPointer<AppDelegate> m_delegate;
    QPointer<QLabel> m_notice;
};
