// The real program, started with "--no-setup" on the offscreen platform in a scratch home,
// stops cleanly on SIGTERM and SIGINT: its log ends with the termination lines.

#include "ProgramEnvironment.h"
#include "ScratchFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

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

class Termination : public ::testing::TestWithParam<int>
{
};

TEST_P(Termination, SignalRunsTheCleanStop)
{
    ScratchFolder home;
    // A private global-settings folder without a local service in it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home / "prefs")));
    ASSERT_TRUE(ScratchFolder::WriteFile(home / "prefs/com.norwyn.corvanti.global.json", "{}"));
    QProcessEnvironment env = ProgramEnvironment(QString::fromStdString(home.Path()), QString::fromStdString(home / "prefs"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(CORVANTI_APP_PROGRAM, {"--no-setup"});
    ASSERT_TRUE(app.waitForStarted(30000));

    const QString log = QString::fromStdString(home / ".local/state/corvanti/corvanti.log");
    const bool started = WaitUntil([&] { return ReadAll(log).contains("Starting corvanti..."); }, 60000);
    EXPECT_TRUE(started) << ReadAll(log).toStdString();
    ::kill(static_cast<pid_t>(app.processId()), GetParam());
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    const QString text = ReadAll(log);
    const qsizetype starting = text.indexOf("Starting corvanti...");
    const qsizetype stopping = text.indexOf("Stopping Corvanti UI...");
    const qsizetype stopped = text.indexOf("Corvanti UI stopped.");
    EXPECT_GE(starting, 0) << text.toStdString();
    EXPECT_GT(stopping, starting) << text.toStdString();
    EXPECT_GT(stopped, stopping) << text.toStdString();
    EXPECT_EQ(text.count("Corvanti UI stopped."), 1) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, Termination, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
