#include "wizard/DXProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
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
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            const qsizetype room = keepBytes - run.kept.size();
            if (room > 0)
                run.kept.append(buffer, qMin<qsizetype>(room, n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    Wait(run);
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
