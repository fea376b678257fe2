// The real program, stopped by a signal while Qt is still being set up (it is connecting to its X
// display), ends by its clean stop once its main loop runs, not by the signal.
//
// The program's display is a gate of the test's own: its connection shows that the program runs
// its main and is inside the construction of the application; the signal goes then, and only
// afterwards is the connection carried on to a real X server (Xvfb).

#include "DisplayGate.h"
#include "ProgramEnvironment.h"
#include "ScratchFolder.h"
#include "FileText.h"
#include "VirtualDisplay.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

using corvanti::test::ScratchFolder;

namespace {

class EarlySignal : public ::testing::TestWithParam<int>
{
};

TEST_P(EarlySignal, WhileTheApplicationIsBuiltRunsTheCleanStop)
{
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "no Xvfb on this machine";
    ScratchFolder home;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home / "prefs")));
    ASSERT_TRUE(ScratchFolder::WriteFile(home / "prefs/com.norwyn.corvanti.global.json", "{}"));

    VirtualDisplay realDisplay;
    ASSERT_GE(realDisplay.Number(), 0) << "Xvfb ended without a display";
    DisplayGate gate;
    const int display = gate.Listen();
    ASSERT_GE(display, 0);

    QProcessEnvironment env = ProgramEnvironment(QString::fromStdString(home.Path()), QString::fromStdString(home / "prefs"));
    env.insert("DISPLAY", QString(":%1").arg(display));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // As in DisplayLoss: libxkbcommon-x11 trips AddressSanitizer's strict string check.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(CORVANTI_APP_PROGRAM, {"--no-setup"});
    ASSERT_TRUE(app.waitForStarted(30000));

    // The program waits for its display's answer inside the application's construction.
    ASSERT_TRUE(gate.WaitForConnection(60000));
    ::kill(static_cast<pid_t>(app.processId()), GetParam());
    gate.Open(realDisplay.Number());

    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString text = FileText(QString::fromStdString(home / ".local/state/corvanti/corvanti.log"));
    const qsizetype stopping = text.indexOf("Stopping Corvanti UI...");
    EXPECT_GE(stopping, 0) << text.toStdString();
    EXPECT_GT(text.indexOf("Corvanti UI stopped."), stopping) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, EarlySignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string("SIG") + sigabbrev_np(info.param); });

} // namespace
