// The real program, started with "--no-setup" in a scratch home, stops cleanly on SIGTERM, SIGINT
// and SIGHUP: its log ends with the termination lines. A signal that its starter set to ignored
// stays ignored. Stuck in its start (a display that takes the connection and never answers), it
// still ends by the signal: after a short grace, or at once on a second signal.

#include "DisplayGate.h"
#include "ProgramEnvironment.h"
#include "ScratchFolder.h"
#include "platform/QuitOnSignals.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using corvanti::test::ScratchFolder;

namespace {

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WaitUntil(const std::function<bool()>& condition, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Whether a signal mask of /proc/<pid>/status ("SigIgn", "SigCgt", "ShdPnd") holds the signal.
bool StatusMaskHas(qint64 pid, const QString& mask, int number)
{
    for (const QString& line : ReadAll(QString("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(mask + ":"))
            return (line.section(':', 1).trimmed().toULongLong(nullptr, 16) >> (number - 1)) & 1;
    }
    return false;
}

std::string SignalName(int number)
{
    return std::string("SIG") + sigabbrev_np(number);
}

// The program in a scratch home with a global-settings folder without a local service in it.
class ProgramRun
{
public:
    ProgramRun()
    {
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(m_home / "prefs")));
        EXPECT_TRUE(ScratchFolder::WriteFile(m_home / "prefs/com.norwyn.corvanti.global.json", "{}"));
        m_env = ProgramEnvironment(QString::fromStdString(m_home.Path()), QString::fromStdString(m_home / "prefs"));
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    QProcessEnvironment& Environment() { return m_env; }
    QProcess& App() { return m_app; }
    qint64 Pid() const { return m_app.processId(); }
    QString Log() const { return ReadAll(QString::fromStdString(m_home / ".local/state/corvanti/corvanti.log")); }

    bool Start(int ignoredSignal = 0)
    {
        m_app.setProcessEnvironment(m_env);
        if (ignoredSignal != 0)
            m_app.setChildProcessModifier([ignoredSignal] { ::signal(ignoredSignal, SIG_IGN); });
        m_app.start(CORVANTI_APP_PROGRAM, {"--no-setup"});
        return m_app.waitForStarted(30000);
    }

    void Send(int number) { ::kill(static_cast<pid_t>(Pid()), number); }

private:
    ScratchFolder m_home;
    QProcessEnvironment m_env;
    QProcess m_app;
};

struct StopCase
{
    int ignored;  // set to ignored by the starter; 0 for none
    int stop;
};

void PrintTo(const StopCase& stopCase, std::ostream* out)
{
    *out << SignalName(stopCase.stop);
    if (stopCase.ignored != 0)
        *out << " with " << SignalName(stopCase.ignored) << " ignored";
}

class Termination : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(Termination, SignalRunsTheCleanStop)
{
    const StopCase& stopCase = GetParam();
    ProgramRun run;
    run.Environment().insert("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(run.Start(stopCase.ignored));

    const bool started = WaitUntil([&] { return run.Log().contains("Starting corvanti..."); }, 60000);
    EXPECT_TRUE(started) << run.Log().toStdString();
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        const bool ignored = number == stopCase.ignored;
        EXPECT_EQ(StatusMaskHas(run.Pid(), "SigIgn", number), ignored) << SignalName(number);
        EXPECT_EQ(StatusMaskHas(run.Pid(), "SigCgt", number), !ignored) << SignalName(number);
    }
    // An ignored signal counts for nothing: the stop that follows is the first one.
    if (stopCase.ignored != 0)
        run.Send(stopCase.ignored);
    run.Send(stopCase.stop);
    ASSERT_TRUE(run.App().waitForFinished(60000));
    EXPECT_EQ(run.App().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.App().exitCode(), 0);

    const QString text = run.Log();
    const qsizetype starting = text.indexOf("Starting corvanti...");
    const qsizetype stopping = text.indexOf("Stopping Corvanti UI...");
    const qsizetype stopped = text.indexOf("Corvanti UI stopped.");
    EXPECT_GE(starting, 0) << text.toStdString();
    EXPECT_GT(stopping, starting) << text.toStdString();
    EXPECT_GT(stopped, stopping) << text.toStdString();
    EXPECT_EQ(text.count("Corvanti UI stopped."), 1) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, Termination,
                         ::testing::Values(StopCase{0, SIGTERM}, StopCase{0, SIGINT}, StopCase{0, SIGHUP},
                                           // a script's background job; nohup
                                           StopCase{SIGINT, SIGTERM}, StopCase{SIGHUP, SIGTERM}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             const std::string stop = SignalName(info.param.stop);
                             return info.param.ignored == 0 ? stop : stop + "_" + SignalName(info.param.ignored) + "Ignored";
                         });

class StuckStart : public ::testing::TestWithParam<std::vector<int>>
{
};

TEST_P(StuckStart, SignalEndsTheProgram)
{
    const std::vector<int>& sent = GetParam();
    DisplayGate gate;
    const int display = gate.Listen();
    ASSERT_GE(display, 0);
    ProgramRun run;
    run.Environment().insert("DISPLAY", QString(":%1").arg(display));
    run.Environment().insert("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(run.Start());
    // The program waits for an answer that never comes, inside the application's construction.
    ASSERT_TRUE(gate.WaitForConnection(60000));

    run.Send(sent.front());
    if (sent.size() > 1) {
        // Taken by its handler, so that the next one is not merged into it.
        EXPECT_TRUE(WaitUntil([&] { return !StatusMaskHas(run.Pid(), "ShdPnd", sent.front()); }, 30000));
        ASSERT_EQ(run.App().state(), QProcess::Running);
        run.Send(sent.back());
    }
    // One signal waits for the main loop no longer than its grace; a second one does not wait.
    const int limitMs = sent.size() > 1 ? int(QuitOnSignals::kGraceSeconds) * 1000 - 1000 : 30000;
    const bool ended = run.App().waitForFinished(limitMs);
    if (!ended) {
        run.App().kill();
        run.App().waitForFinished(30000);
    }
    ASSERT_TRUE(ended) << "still running " << limitMs << " ms after the last signal";
    EXPECT_EQ(run.App().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(run.App().exitCode(), sent.back()) << "ended by " << SignalName(run.App().exitCode());
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckStart,
                         ::testing::Values(std::vector<int>{SIGTERM}, std::vector<int>{SIGINT}, std::vector<int>{SIGHUP},
                                           std::vector<int>{SIGTERM, SIGTERM}, std::vector<int>{SIGHUP, SIGINT}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& info) {
                             std::string name;
                             for (int number : info.param)
                                 name += (name.empty() ? "" : "_") + SignalName(number);
                             return name;
                         });

} // namespace
