#include "platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT};
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_writeEnd = -1;
struct sigaction g_previous[2];
bool g_read = false;

void OnSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (g_writeEnd >= 0) {
        // A full pipe already holds a wake-up; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

bool QuitOnSignals::catchEarly()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    g_writeEnd = g_pipe[1];
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    return true;
}

QuitOnSignals::QuitOnSignals(QObject* parent)
    : QObject(parent)
{
    if (g_read || !catchEarly())
        return;
    g_read = true;
    // A signal that came before holds a byte in the pipe: the notifier fires once the loop runs.
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::drain);
}

QuitOnSignals::~QuitOnSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeEnd = -1;
    for (int& fd : g_pipe) {
        ::close(fd);
        fd = -1;
    }
    g_read = false;
}

void QuitOnSignals::drain()
{
    unsigned char bytes[64];
    ssize_t count;
    while ((count = ::read(g_pipe[0], bytes, sizeof(bytes))) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit signalReceived(bytes[i]);
    }
    quitWhenLooping();
}

void QuitOnSignals::quitWhenLooping()
{
    // quit() does nothing before the main loop runs (events may be handled while the
    // application is built): then it is asked again from the loop.
    if (QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(0, this, &QuitOnSignals::quitWhenLooping);
        return;
    }
    QCoreApplication::quit();
}
