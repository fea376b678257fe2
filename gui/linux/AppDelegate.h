#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QuitOnSignals;
class UserDefaults;

// The application's entry and exit: the launch sequence (window, user defaults, logging),
// the start of the bridge, and the clean termination, which SIGTERM and SIGINT reach too.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // processArguments: argv as the process got it, before Qt takes its own options out.
    AppDelegate(QMainWindow* window, QStringList processArguments, UserDefaults& defaults, QObject* parent = nullptr);
    ~AppDelegate() override;

    QMainWindow* window() const { return m_window; }
    UserDefaults& defaults() const { return m_defaults; }
    // "--no-setup" was given: the start-up setup is skipped and the bridge started directly.
    bool skipsSetup() const;

    // The bridge's start (startWithDelegate: with this delegate) and stop; the one place where
    // this class reaches the bridge. Unset calls do nothing.
    void setBridgeCalls(std::function<void()> start, std::function<void()> stop);

public slots:
    void applicationDidFinishLaunching();
    // Logs "Starting corvanti..." and starts the bridge.
    void startCorvanti();
    // Logs "Stopping Corvanti UI...", stops the bridge, logs "Corvanti UI stopped."; runs once,
    // when the application is about to quit.
    void applicationWillTerminate();

private:
    QPointer<QMainWindow> m_window;
    QStringList m_arguments;
    UserDefaults& m_defaults;
    QuitOnSignals* m_quitOnSignals;
    std::function<void()> m_startBridge;
    std::function<void()> m_stopBridge;
    bool m_terminated = false;
};
