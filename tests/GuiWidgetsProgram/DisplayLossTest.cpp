// The real program on a virtual X display that goes away: Qt ends the process through exit(),
// without the application's own termination; the library's threads (with a live link to the
// local service) are stopped first, so the
// process ends with Qt's status instead of a crash.

#include "LocalServiceSim.h"
#include "ProgramEnvironment.h"
#include "ScratchFolder.h"
#include "FileText.h"
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using corvanti::test::ScratchFolder;

namespace {

TEST(DisplayLoss, EndsWithoutACrash)
{
    if (!VirtualDisplay::Available())
        GTEST_SKIP() << "no Xvfb on this machine";
    ScratchFolder home;
    corvanti::testing::LocalServiceSim service;
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(ScratchFolder::WriteFile(home / "com.norwyn.corvanti.global.json",
                                         "{\"gui_host\": \"127.0.0.1\", \"gui_port\": \"" + std::to_string(service.Port()) + "\"}"));
    VirtualDisplay xvfb;
    ASSERT_GE(xvfb.Number(), 0) << "Xvfb ended without a display";
    const QString display = QString(":%1").arg(xvfb.Number());

    QProcessEnvironment env = ProgramEnvironment(QString::fromStdString(home.Path()), QString::fromStdString(home.Path()));
    env.insert("DISPLAY", display);
    // On a real X display Qt loads libxkbcommon-x11, whose keymap reading passes strndup a
    // length beyond its buffer's end (strndup itself stops at the NUL); the strict string check
    // of AddressSanitizer reports that system library, so it is off for this child only.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(CORVANTI_APP_PROGRAM, {"--no-setup"});
    ASSERT_TRUE(app.waitForStarted(30000));

    // Once the link to the local service is up, the library's threads and the link's run.
    const QString log = QString::fromStdString(home / ".local/state/corvanti/corvanti.log");
    const QString linked = R"("pipe":"connected")";
    QDeadlineTimer deadline(60000);
    while (!FileText(log).contains(linked) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(FileText(log).contains(linked)) << FileText(log).toStdString();
    ASSERT_TRUE(xvfb.End());
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
}

} // namespace
