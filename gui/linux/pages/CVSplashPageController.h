#pragma once

#include "pages/CVPageController.h"

#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

class CVProgress;
class CVSetupSystem;

// The first page, and the page shown whenever the application waits. A temporary message
// hands the choice of the next page to the router 1.5 s later. It also runs the start-up setup:
// the old driver goes, a conflicting product ends the application, and the local service's package
// is installed or updated (on a background thread) before the bridge starts.
class CVSplashPageController : public CVPageController
{
    Q_OBJECT
public:
    explicit CVSplashPageController(AppDelegate* delegate, QObject* parent = nullptr);
    ~CVSplashPageController() override;

    void showSetup();
    void verifyDaemon();
    // Runs next (on the main thread) once the named package of the application is current.
    void installCorvantiPackage(const QString& name, const QString& message, std::function<void()> next);
    // Safe from any thread.
    void doneSetup();
    // Administrator permission for the setup's helper, asked once and kept for this run.
    bool authorize();
    void releasePrivileges();

    void showTemporarlyWithMessage(const QString& message);
    void showSplash();
    void showPleaseWait();
    void showConnecting();

    // Escape: when the local service is connected, the router chooses the page at once.
    void cancel();
    void pageWillHide() override;
    // The router chooses the page at once.
    void logIn() override;

    QString statusText() const;
    // The system that the setup works on, and how the application quits; tests replace them.
    void setSetupSystem(std::shared_ptr<CVSetupSystem> system);
    void setQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }
    // How long a temporary message stays before the router chooses; tests shorten it.
    void setTemporaryMessageInterval(int ms) { m_temporaryMessageMs = ms; }

protected:
    void viewDidLoad() override;

private:
    void timerFired(QTimer* timer);
    void setStatus(const QString& text);
    // Tells the user which step failed, then quits.
    void failSetup(const QString& textKey);

    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_bottomLabel;
    QPointer<CVProgress> m_progress;
    // The latest pending message timer; earlier ones still fire.
    QPointer<QTimer> m_timer;
    int m_temporaryMessageMs = 1500;
    std::shared_ptr<CVSetupSystem> m_setupSystem;
    std::function<void()> m_quit;
    // The package installation, off the main thread so that the page keeps drawing; joined
    // before the page goes, so a quit waits for a running dpkg instead of cutting it off.
    std::thread m_installer;
};
