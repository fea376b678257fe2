// Version comparison, result codes of runs, the drained output pipe and the capture of a tool's
// output as the user.
#include "SetupTestSupport.h"

#include "wizard/DXHelper.h"
#include "wizard/DXProcess.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds wait statuses by hand as Linux lays them out: the exit code in bits 8 to 15, the ending
// signal in the low seven bits, 0x80 for a core dump. So 3 << 8 is 0x300 and gives 3, while
// SIGSEGV | 0x80 is 0x8b and gives -11: the core bit must be masked off before the signal is
// negated.
TEST(SetupResultCodes, WaitStatusTable)
{
    struct Case { bool waitFailed; int error; int status; int code; bool clean; };
    const Case cases[] = {
        { false, 0, 0, 0, true },                    // exit 0
        { false, 0, 3 << 8, 3, false },              // exit 3
        { false, 0, 255 << 8, 255, false },          // exit 255
        { false, 0, SIGKILL, -SIGKILL, false },      // killed
        { false, 0, SIGSEGV | 0x80, -SIGSEGV, false }, // killed with a core
        { false, 0, (SIGSTOP << 8) | 0x7f, 14, false }, // stopped
        { true, ECHILD, 0, ECHILD, true },           // the wait failed: its errno
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DXResultCode(c.waitFailed, c.error, c.status), c.code) << std::hex << c.status;
        // A failed wait leaves no status to judge, so a row with waitFailed set is checked for its
        // code alone.
        if (!c.waitFailed) {
            EXPECT_EQ(DXExitedWithZero(c.status), c.clean) << std::hex << c.status;
        }
    }
}

// Takes the statuses from real processes instead of a table. $$ is the shell's own process id, so
// the shell itself dies by the signal and the code comes back negative.
TEST(SetupResultCodes, RealRunsExitAndSignal)
{
    struct Case { const char* script; int code; };
    const Case cases[] = { { "exit 0", 0 }, { "exit 3", 3 }, { "kill -9 $$", -9 }, { "kill -TERM $$", -SIGTERM } };
    for (const Case& c : cases) {
        const DXProcessRun run = DXRunDrained({ "/bin/sh", "-c", c.script }, 4096);
        ASSERT_TRUE(run.started) << c.script;
        EXPECT_EQ(DXResultCode(run), c.code) << c.script;
    }
    // Started without a shell, so the failure shows as started being false with the errno, not as
    // a shell's exit code 127.
    const DXProcessRun missing = DXRunDrained({ "/nonexistent/tool" }, 4096);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.startError, ENOENT);
}

TEST(SetupResultCodes, LongOutputIsDrainedAndOnlyItsStartKept)
{
    // 1 MiB through the pipe: the tool must never block on it, and 4096 bytes stay.
    const DXProcessRun run = DXRunDrained({ "/bin/sh", "-c", "head -c 1048576 /dev/zero | tr '\\0' x; echo; exit 7" }, 4096);
    ASSERT_TRUE(run.started);
    // The exit comes last in the script, so a 7 here also shows that the whole output was taken: a
    // reader that stopped at 4096 bytes would leave tr waiting on a full pipe.
    EXPECT_EQ(DXResultCode(run), 7);
    EXPECT_EQ(run.kept, QByteArray(4096, 'x'));
}

TEST(SetupResultCodes, ProcessLeftHoldingThePipeDoesNotHoldTheRun)
{
    // The tool leaves a daemon behind that keeps its output open, as a maintainer script may.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString pidFile = temp.filePath(QStringLiteral("daemon.pid"));
    const QString script = QStringLiteral("sleep 600 & echo $! > '%1'; echo started; exit 5").arg(pidFile);
    // Runs on a thread of its own so that a run waiting for the pipe's end fails after 60 seconds
    // instead of holding the test for the daemon's 600.
    std::future<DXProcessRun> running = std::async(std::launch::async, [&] { return DXRunDrained({ "/bin/sh", "-c", script }, 4096); });
    const std::future_status status = running.wait_for(std::chrono::seconds(60));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t daemon = pid.readAll().trimmed().toInt();
    // toInt gives 0 for unreadable text, and kill with 0 would signal the test's own process
    // group. The daemon must die before get() below, because its death closes the pipe and frees a
    // run that still reads.
    ASSERT_GT(daemon, 0);
    ::kill(daemon, SIGKILL);
    EXPECT_EQ(status, std::future_status::ready) << "still reading the pipe that the daemon holds";
    const DXProcessRun run = running.get();
    EXPECT_EQ(DXResultCode(run), 5);
    EXPECT_EQ(run.kept, QByteArray("started\n"));
}

TEST(SetupCapture, ToolWritingMoreThan64KiB)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Set before the first use of DXHelper here, so that the capture folder lies inside this
    // test's own temporary folder.
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const QByteArray output = DXHelper::outputOfTaskAtPath(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("head -c 200000 /dev/zero | tr '\\0' y; echo ERR >&2") });
    EXPECT_EQ(output, QByteArray(200000, 'y'));   // standard error is not captured

    const QString folder = DXHelper::captureFolder();
    EXPECT_TRUE(folder.startsWith(temp.path()));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/com.norwyn.corvanti.%1").arg(::getuid())));
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link in the folder's place would show its own
    // mode and not that of its target.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The folder stays after a capture but the captured file must not. Hidden entries are listed
    // too, so a leftover whose name starts with a dot would also count.
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    qunsetenv("TMPDIR");
}

TEST(SetupCapture, MissingToolAndUnsafeFolderGiveNothing)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    SpdlogCapture log;
    EXPECT_TRUE(DXHelper::outputOfTaskAtPath(QStringLiteral("/no/such/tool"), {}).isEmpty());
    EXPECT_EQ(log.count("error|setup: file not found: '/no/such/tool', so it can not be launched"), 1u) << log.all();

    // A folder that others may enter is not used for the capture.
    ASSERT_TRUE(QDir().mkpath(DXHelper::captureFolder()));
    // mkpath leaves the mode to the umask, so chmod sets exactly 0777.
    ASSERT_EQ(::chmod(QFile::encodeName(DXHelper::captureFolder()).constData(), 0777), 0);
    // The tool exists and would print "hi", so an empty result can only come from refusing the
    // folder; the log line below confirms the reason.
    EXPECT_TRUE(DXHelper::outputOfTaskAtPath(QStringLiteral("/bin/echo"), { QStringLiteral("hi") }).isEmpty());
    EXPECT_EQ(log.count("error|setup: Failed to create temporary directory '" + DXHelper::captureFolder().toStdString() +
                        "'. Error is not a private folder of this user"),
              1u)
        << log.all();
    qunsetenv("TMPDIR");
}

} // namespace
