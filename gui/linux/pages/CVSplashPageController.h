#pragma once

#include "pages/CVPageController.h"

#include <QLabel>
#include <QTimer>

// The first page, and the page shown whenever the application waits. A temporary message
// hands the choice of the next page to the router 1.5 s later.
class CVSplashPageController : public CVPageController
{
    Q_OBJECT
public:
    using CVPageController::CVPageController;

    void showSetup();
    // Safe from any thread.
    void doneSetup();

    void showTemporarlyWithMessage(const QString& message);
    void showSplash();
    void showPleaseWait();
    void showConnecting();

    void cancel();
    void pageWillHide() override;

    QString statusText() const;
    // How long a temporary message stays before the router chooses; tests shorten it.
    void setTemporaryMessageInterval(int ms) { m_temporaryMessageMs = ms; }

protected:
    void viewDidLoad() override;

private:
    void timerFired(QTimer* timer);
    void setStatus(const QString& text);

    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_bottomLabel;
    // The latest pending message timer; earlier ones still fire.
    QPointer<QTimer> m_timer;
    int m_temporaryMessageMs = 1500;
};
