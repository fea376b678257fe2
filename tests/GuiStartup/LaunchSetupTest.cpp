// The real program runs its start-up setup before it starts the bridge, unless it is started
// with "--no-setup". It runs as a user other than root, so that a setup that finds something to
// install can never get the rights to install it on the machine running the tests.

#include "ProgramEnvironment.h"
#include "ScratchFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using corvanti::test::ScratchFolder;

namespace {

const uid_t kNobody = 65534;

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct LaunchCase
{
    const char* name;
    QStringList arguments;
    bool runsSetup;
};

void PrintTo(const LaunchCase& launch, std::ostream* out)
{
    *out << launch.name;
}

class LaunchSetup : public ::testing::TestWithParam<LaunchCase>
{
};

TEST_P(LaunchSetup, SetupRunsUnlessSkipped)
{
    ScratchFolder scratch;
    const std::string home = scratch / "home";
    const std::string prefs = scratch / "prefs";
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(prefs.c_str(), 0755), 0);
    ASSERT_TRUE(ScratchFolder::WriteFile(prefs + "/com.norwyn.corvanti.global.json", "{}"));
    ASSERT_EQ(::chmod((prefs + "/com.norwyn.corvanti.global.json").c_str(), 0644), 0);

    QProcessEnvironment env = ProgramEnvironment(QString::fromStdString(home), QString::fromStdString(prefs));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QString program = CORVANTI_APP_PROGRAM;
    QStringList arguments;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
        arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program};
        program = "/usr/bin/setpriv";
    }
    arguments << GetParam().arguments;

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, arguments);
    ASSERT_TRUE(app.waitForStarted(30000));

    // The bridge starts once the setup is over (or at once without it).
    const QString log = QString::fromStdString(home + "/.local/state/corvanti/corvanti.log");
    QDeadlineTimer deadline(60000);
    while (!ReadAll(log).contains("Starting corvanti...") && !deadline.hasExpired() && app.state() == QProcess::Running)
        QThread::msleep(20);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitCode(), 0);

    const QString text = ReadAll(log);
    const qsizetype starting = text.indexOf("Starting corvanti...");
    ASSERT_GE(starting, 0) << text.toStdString();
    // The setup reads which packages the application carries before anything else it decides.
    const qsizetype setup = text.indexOf("setup: known packages:");
    if (GetParam().runsSetup) {
        EXPECT_GE(setup, 0) << text.toStdString();
        EXPECT_LT(setup, starting) << text.toStdString();
    } else {
        EXPECT_EQ(setup, -1) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, LaunchSetup,
                         ::testing::Values(LaunchCase{"Plain", {}, true}, LaunchCase{"NoSetup", {"--no-setup"}, false}),
                         [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

} // namespace
