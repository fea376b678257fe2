// The administrator helper's clean start from callers that ignore or block signals, that closed
// their descriptors 0-2, or that run where close_range is missing. The driver's removal script of
// the scratch resource folder stands for the tools and reports what it got; dpkg itself installs.
#include "CloseRangeFilter.h"
#include "RealInstallFixture.h"
#include "wizard/helper/CleanStart.h"

#include <csignal>
#include <functional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>

namespace {

// How the caller prepares itself between fork and exec of the helper: false when it could not.
using Caller = std::function<bool()>;

struct HelperRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};

class HelperCleanStart : public RealInstall
{
protected:
    HelperRun RunHelper(const QStringList& arguments, const Caller& caller)
    {
        QProcess helper;
        helper.setChildProcessModifier([&caller] {
            if (!caller())
                ::_exit(99);
        });
        helper.start(m_helper, arguments);
        EXPECT_TRUE(helper.waitForFinished(120000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        return { helper.exitCode(), QString::fromUtf8(helper.readAllStandardOutput()),
                 QString::fromUtf8(helper.readAllStandardError()) };
    }
    HelperRun RunScript(const QByteArray& script, const Caller& caller)
    {
        const QString path = m_resources + QStringLiteral("/uninstall_dornix2_kext.sh");
        EXPECT_TRUE(ScratchWrite(path, script));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        return RunHelper({ QStringLiteral("remove-driver"), QStringLiteral("--resources"), m_resources }, caller);
    }
};

std::vector<int> EverySignal()
{
    std::vector<int> all;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            all.push_back(signal);
    }
    return all;
}

struct SignalCase
{
    const char* caller;
    std::vector<int> ignored;
    std::vector<int> blocked;
};

const SignalCase kSignalCases[] = {
    { "ignores SIGHUP", { SIGHUP }, {} },
    { "ignores SIGINT and SIGQUIT", { SIGINT, SIGQUIT }, {} },
    { "ignores SIGTERM and SIGPIPE", { SIGTERM, SIGPIPE }, {} },
    { "blocks SIGTERM and SIGUSR1", {}, { SIGTERM, SIGUSR1 } },
    { "blocks every signal", {}, EverySignal() },
    { "ignores SIGHUP and blocks SIGINT", { SIGHUP }, { SIGINT } },
};

bool SetSignals(const SignalCase& c)
{
    for (const int signal : c.ignored) {
        if (::signal(signal, SIG_IGN) == SIG_ERR)
            return false;
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : c.blocked)
        sigaddset(&blocked, signal);
    return ::sigprocmask(SIG_BLOCK, &blocked, nullptr) == 0;
}

// The shell keeps what it was given as ignored and blocked across its own exec.
TEST_F(HelperCleanStart, TheToolsGetEverySignalAtItsDefaultAndNoneBlocked)
{
    for (const SignalCase& c : kSignalCases) {
        SCOPED_TRACE(c.caller);
        const HelperRun run = RunScript("exec /bin/grep -E '^Sig(Ign|Blk):' /proc/self/status\n", [&c] { return SetSignals(c); });
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QStringLiteral("SigIgn:\t0000000000000000"))) << run.output.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("SigBlk:\t0000000000000000"))) << run.output.toStdString();
    }
}

// dpkg waits for dpkg-deb and dpkg-split, which an ignored SIGCHLD makes impossible.
TEST_F(HelperCleanStart, DpkgInstallsForACallerThatIgnoresSIGCHLD)
{
    Carry(QStringLiteral("2.0.1"));
    const QString package = CarriedPath(QStringLiteral("corvanti-daemon_2.0.1_all"));
    const HelperRun run = RunHelper({ QStringLiteral("install-package"), QStringLiteral("--root"), m_root,
                                      QStringLiteral("--resources"), m_resources, package },
                                    [] { return ::signal(SIGCHLD, SIG_IGN) != SIG_ERR; });
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1")) << run.errors.toStdString();
}

struct ClosedCase
{
    const char* caller;
    std::vector<int> closed;
};

const ClosedCase kClosedCases[] = {
    { "closed its input", { 0 } },
    { "closed its output", { 1 } },
    { "closed its error output", { 2 } },
    { "closed its output and error output", { 1, 2 } },
    { "closed all three", { 0, 1, 2 } },
};

// A descriptor the caller closed is /dev/null for the tool, never one of the helper's own files;
// the others stay what the caller gave (here QProcess's pipes).
TEST_F(HelperCleanStart, ClosedStandardDescriptorsReachTheToolsAsDevNull)
{
    const QString report = m_temp.path() + QStringLiteral("/descriptors");
    // Read before the report's own redirection, from the shell as the helper left it.
    const QByteArray script = "fds=$(for fd in 0 1 2; do echo \"fd$fd $(readlink /proc/$$/fd/$fd)\"; done)\n"
                              "printf '%s\\n' \"$fds\" > '" + QFile::encodeName(report) + "'\n";
    for (const ClosedCase& c : kClosedCases) {
        SCOPED_TRACE(c.caller);
        QFile::remove(report);
        const HelperRun run = RunScript(script, [&c] {
            for (const int fd : c.closed)
                ::close(fd);
            return true;
        });
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        QFile file(report);
        const QStringList lines = file.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      : QStringList();
        EXPECT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
        if (lines.size() != 3)
            continue;
        for (int fd = 0; fd <= 2; ++fd) {
            const bool closed = std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
            const std::string target = lines[fd].section(QLatin1Char(' '), 1).toStdString();
            EXPECT_TRUE(lines[fd].startsWith(QStringLiteral("fd%1 ").arg(fd))) << lines[fd].toStdString();
            if (closed)
                EXPECT_EQ(target, "/dev/null") << "fd " << fd;
            else
                EXPECT_EQ(target.rfind("pipe:", 0), 0u) << "fd " << fd << ": " << target;
        }
    }
}

// Whether close_range fails with error for a child under the filter: else the test below would
// prove nothing.
bool FilterTakesEffect(int error)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool refused = FilterCloseRange(error) && ::syscall(SYS_close_range, 3u, 3u, 0u) == -1 && errno == error;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct MissingCloseRange
{
    const char* where;
    int error;
};

const MissingCloseRange kMissingCloseRange[] = {
    { "a kernel before 5.9, or a filter that says so", ENOSYS },
    { "a filter that refuses what it does not know", EPERM },
};

TEST_F(HelperCleanStart, WithoutCloseRangeTheCallersDescriptorsAreClosedAllTheSame)
{
    if (!kCanFilterCloseRange)
        GTEST_SKIP() << "no system call filter for this architecture";
    const QString callerFile = m_temp.path() + QStringLiteral("/callers-open-file");
    ASSERT_TRUE(ScratchWrite(callerFile, "the caller's\n"));
    const QByteArray callerPath = QFile::encodeName(callerFile);
    for (const MissingCloseRange& c : kMissingCloseRange) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(FilterTakesEffect(c.error));
        const HelperRun run = RunScript("for fd in /proc/$$/fd/*; do echo \"fd $(readlink \"$fd\")\"; done\n", [&] {
            // Left open for the helper, as a careless caller would, above the lowest free numbers.
            const int fd = ::open(callerPath.constData(), O_RDONLY);
            return fd >= 0 && ::dup2(fd, 20) == 20 && FilterCloseRange(c.error);
        });
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QStringLiteral("corvanti-admin: authorised"))) << run.output.toStdString();
        EXPECT_FALSE(lines.filter(QStringLiteral("fd /")).isEmpty()) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(callerFile)) << run.output.toStdString();
    }
}

// Where close_range is refused and /proc/self/fd cannot be listed either, the caller's open file
// and socket would reach the tools: the helper refuses to go on, as when the listing is missing.
TEST_F(HelperCleanStart, WithoutCloseRangeAListingThatCannotBeReadIsARefusal)
{
    if (!kCanFilterCloseRange)
        GTEST_SKIP() << "no system call filter for this architecture";
    const QString callerFile = m_temp.path() + QStringLiteral("/callers-writable-file");
    ASSERT_TRUE(ScratchWrite(callerFile, "the caller's\n"));
    const QByteArray callerPath = QFile::encodeName(callerFile);
    // Read without listing a folder, which the filter refuses to the script too.
    const HelperRun run = RunScript("for fd in 20 21; do echo \"fd$fd $(readlink /proc/$$/fd/$fd)\"; done\n", [&] {
        const int file = ::open(callerPath.constData(), O_RDWR);
        int pair[2];
        return file >= 0 && ::dup2(file, 20) == 20 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0 &&
               ::dup2(pair[0], 21) == 21 && FilterCloseRange(ENOSYS) && FilterSystemCall(SYS_getdents64, EIO);
    });
    EXPECT_EQ(run.exitCode, 125) << run.output.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("/proc/self/fd: cannot be read whole"))) << run.errors.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("fd20"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(callerFile)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("socket:"))) << run.output.toStdString();
}

// A listing read as readdir reads it: its entries, then nothing, with errno set when it failed.
struct Listing
{
    std::vector<std::string> names;
    int error; // set when the names are used up; 0 for the end

    std::function<const dirent*()> Reader()
    {
        return [this, at = std::size_t(0), entry = dirent{}]() mutable -> const dirent* {
            if (at == names.size()) {
                if (error != 0)
                    errno = error;
                return nullptr;
            }
            std::snprintf(entry.d_name, sizeof entry.d_name, "%s", names[at++].c_str());
            return &entry;
        };
    }
};

TEST(ListedDescriptors, AListingThatFailsPartWayIsNoListing)
{
    const struct
    {
        const char* what;
        Listing listing;
        bool whole;
        std::vector<int> listed;
    } cases[] = {
        { "read to its end", { { ".", "..", "0", "1", "2", "3", "7", "20", "x" }, 0 }, true, { 3, 20 } },
        { "failing after some entries", { { ".", "..", "0", "1", "2", "3", "7" }, EIO }, false, {} },
        { "failing at once", { {}, ENOMEM }, false, {} },
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> listed;
        std::string problem;
        // Descriptor 7 is the listing's own.
        errno = EINTR; // left over from before: no failure of the listing's
        const bool whole = ListedDescriptors(c.listing.Reader(), 7, listed, problem);
        EXPECT_EQ(whole, c.whole);
        if (c.whole) {
            EXPECT_EQ(listed, c.listed);
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(std::strerror(c.listing.error)), std::string::npos) << problem;
        }
    }
}

} // namespace
