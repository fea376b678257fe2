#include "wizard/DXProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class ArgumentVector
{
public:
    explicit ArgumentVector(const QStringList& arguments)
    {
        for (const QString& argument : arguments)
            m_texts.push_back(argument.toLocal8Bit().toStdString());
        for (std::string& text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }
    const char* path() const { return m_texts.empty() ? "" : m_texts.front().c_str(); }
    char* const* argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};

// Wires the child's standard streams; outFd goes to standard output (and to standard error
// when errToOut), everything else to the null device.
int Spawn(const QStringList& arguments, int outFd, bool errToOut, pid_t* pid)
{
    if (arguments.isEmpty())
        return ENOENT;
    ArgumentVector argv(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errToOut)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawn(pid, argv.path(), &actions, nullptr, argv.argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

void Wait(DXProcessRun& run)
{
    for (;;) {
        if (::waitpid(run.pid, &run.waitStatus, 0) == run.pid)
            return;
        if (errno != EINTR) {
            run.waitFailed = true;
            run.waitError = errno;
            return;
        }
    }
}

// Reads what is there without waiting; false at the end of the output or on an error.
bool ReadAvailable(int fd, QByteArray& kept, qsizetype keepBytes)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const qsizetype room = keepBytes - kept.size();
            if (room > 0)
                kept.append(buffer, qMin<qsizetype>(room, n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && errno == EAGAIN;
        }
    }
}

// Reads the pipe while the program runs, so that it never blocks on a full pipe, and stops once
// the program has ended and what it left in the pipe is read: a daemon it started may hold the
// pipe open for ever. The wait's result goes into run.
void DrainUntilExit(DXProcessRun& run, int readFd, qsizetype keepBytes)
{
    ::fcntl(readFd, F_SETFL, O_NONBLOCK);
    // Readable once the program has ended; without it (an old kernel) the end is looked for often.
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, run.pid, 0));
    for (bool pipeOpen = true;;) {
        if (!pipeOpen) {
            Wait(run);
            break;
        }
        const pid_t ended = ::waitpid(run.pid, &run.waitStatus, WNOHANG);
        if (ended == run.pid) {
            ReadAvailable(readFd, run.kept, keepBytes);
            break;
        }
        if (ended < 0 && errno != EINTR) {
            run.waitFailed = true;
            run.waitError = errno;
            break;
        }
        pollfd watched[2] = { { readFd, POLLIN, 0 }, { exitFd, POLLIN, 0 } };
        if (::poll(watched, exitFd >= 0 ? 2 : 1, exitFd >= 0 ? -1 : 100) > 0 && watched[0].revents != 0)
            pipeOpen = ReadAvailable(readFd, run.kept, keepBytes);
    }
    if (exitFd >= 0)
        ::close(exitFd);
}

} // namespace

DXProcessRun DXRunDrained(const QStringList& argv, qsizetype keepBytes)
{
    DXProcessRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    run.startError = Spawn(argv, fds[1], true, &run.pid);
    ::close(fds[1]);
    if (run.startError != 0) {
        ::close(fds[0]);
        return run;
    }
    run.started = true;
    DrainUntilExit(run, fds[0], keepBytes);
    ::close(fds[0]);
    return run;
}

DXProcessRun DXRunToFile(const QStringList& argv, int outputFd)
{
    DXProcessRun run;
    run.startError = Spawn(argv, outputFd, false, &run.pid);
    if (run.startError != 0)
        return run;
    run.started = true;
    Wait(run);
    return run;
}

int DXResultCode(bool waitFailed, int waitError, int waitStatus)
{
    if (waitFailed)
        return waitError;
    if (WIFSTOPPED(waitStatus))
        return 14;
    if (WIFSIGNALED(waitStatus))
        return -WTERMSIG(waitStatus);
    return WEXITSTATUS(waitStatus);
}

bool DXExitedWithZero(int waitStatus)
{
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}
