#include "platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t kSignalCount = std::size(kSignals);
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_writeEnd = -1;
// The first signal caught (0 before one came) and whether the main loop has taken it; the
// handlers run on any thread.
std::atomic<int> g_first{0};
std::atomic<bool> g_taken{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
struct sigaction g_previous[kSignalCount];
bool g_caught[kSignalCount] = {};
// SIGALRM keeps its own handling until a signal arms the watchdog.
struct sigaction g_watchdog;
struct sigaction g_previousAlarm;
bool g_read = false;

// What the signal would have done without this class: the program ends by it.
void EndBy(int number)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    // Blocked in this handler; it ends the process as soon as a thread can take it.
    ::kill(::getpid(), number);
}

void OnWatchdog(int)
{
    const int saved = errno;
    if (g_first != 0 && !g_taken)
        EndBy(g_first);
    errno = saved;
}

void OnSignal(int number)
{
    const int saved = errno;
    int none = 0;
    if (!g_first.compare_exchange_strong(none, number)) {
        EndBy(number);
    } else {
        const unsigned char byte = static_cast<unsigned char>(number);
        if (g_writeEnd >= 0) {
            // A full pipe already holds a wake-up; losing this byte loses nothing.
            [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
        }
        ::sigaction(SIGALRM, &g_watchdog, nullptr);
        ::alarm(QuitOnSignals::kGraceSeconds);
    }
    errno = saved;
}

// No handler of these interrupts another on the same thread.
sigset_t HandlersMask()
{
    sigset_t mask;
    sigemptyset(&mask);
    for (int number : kSignals)
        sigaddset(&mask, number);
    sigaddset(&mask, SIGALRM);
    return mask;
}

bool InheritedAsIgnored(int number)
{
    struct sigaction current = {};
    return ::sigaction(number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO)
        && current.sa_handler == SIG_IGN;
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
    g_watchdog = {};
    g_watchdog.sa_handler = &OnWatchdog;
    g_watchdog.sa_mask = HandlersMask();
    g_watchdog.sa_flags = SA_RESTART;
    ::sigaction(SIGALRM, nullptr, &g_previousAlarm);
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    action.sa_mask = HandlersMask();
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignalCount; ++i) {
        // The shells' convention: a signal ignored by the one who started us stays ignored.
        g_caught[i] = !InheritedAsIgnored(kSignals[i]);
        if (g_caught[i])
            ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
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
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (g_caught[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_caught[i] = false;
    }
    ::alarm(0);
    ::sigaction(SIGALRM, &g_previousAlarm, nullptr);
    g_writeEnd = -1;
    g_first = 0;
    g_taken = false;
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
    // The loop has it: the clean stop may take longer than the watchdog's grace.
    g_taken = true;
    ::alarm(0);
    QCoreApplication::quit();
}
