#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT end the application through QCoreApplication::quit, so that the normal
// termination runs. The handler only writes a byte into a pipe; the main loop reads it.
// One instance at a time; the earlier handlers come back when it goes.
class QuitOnSignals : public QObject
{
    Q_OBJECT

public:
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

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
