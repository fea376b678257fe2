#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the application through QCoreApplication::quit, so that the
// normal termination runs. The handler only writes a byte into a pipe; the main loop reads it.
// The handlers can be set up before Qt is (catchEarly, at the start of main): a signal that
// comes while the application is still being built waits in the pipe and ends the main loop
// as soon as it runs.
// A signal still ends the program when the loop cannot take it: one that the loop has not taken
// within kGraceSeconds (a start stuck on a display that never answers, a blocked main thread),
// and any further signal (a clean stop that hangs), get their default action back and come again.
// A signal that the process inherited as ignored (nohup, a script's background job) stays ignored.
// One instance at a time; the earlier handlers come back when it goes.
class QuitOnSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned kGraceSeconds = 3;

    // Sets the handlers and their pipe up unless that is done; false when it fails. Needs no
    // QCoreApplication.
    static bool catchEarly();

    // catchEarly if need be, then reads the pipe on this thread's event loop.
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the default handling stays).
    bool active() const { return m_notifier != nullptr; }

signals:
    void signalReceived(int number);

private:
    void drain();
    void quitWhenLooping();

    QSocketNotifier* m_notifier = nullptr;
};
