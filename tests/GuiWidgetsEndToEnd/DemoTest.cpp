// The demo account as the README starts it (scripts/demo.sh, which scripts/run.sh runs when no
// local service answers), on a real X display with a window manager: what a newcomer tries
// first, driven with xdotool: connect a device of the other computer and watch its traffic,
// disconnect it, share this computer's camera, log out and sign in again with the e-mail and
// password that the demo's line gives.

#include "ProgramEnvironment.h"
#include "ProgramOnScreen.h"
#include "ScratchFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using corvanti::test::ScratchFolder;

namespace {

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class Demo : public ::testing::Test
{
protected:
    ScratchFolder home;
    QProcess demo;
    qint64 programPid = 0;
    ProgramOnScreen screen{QString::fromStdString(home / ".local/state/corvanti/corvanti.log")};

    QString demoOutput() const { return ReadAll(QString::fromStdString(home / "demo.out")); }

    void TearDown() override
    {
        // The demo script waits for the program, then stops the simulators.
        if (programPid > 0)
            ::kill(pid_t(programPid), SIGTERM);
        if (demo.state() != QProcess::NotRunning && !demo.waitForFinished(30000)) {
            demo.kill();
            demo.waitForFinished(5000);
        }
    }

    // The program that the demo script started (its child named corvanti), once it runs.
    qint64 waitForProgram() const
    {
        const QString pid = QString::number(demo.processId());
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && demo.state() == QProcess::Running) {
            const QString children = ReadAll(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
            for (const QString& child : children.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (ReadAll(QStringLiteral("/proc/%1/comm").arg(child)).trimmed() == QLatin1String("corvanti"))
                    return child.toLongLong();
            }
            QThread::msleep(50);
        }
        return 0;
    }

    // The row menu of the device in that row (counted from the first computer) and its first
    // enabled item.
    void firstMenuItemOfRow(int row) const
    {
        screen.key(QStringLiteral("Home") + QStringLiteral(" Down").repeated(row) + QStringLiteral(" Menu"));
        ASSERT_TRUE(screen.waitForWindows(2));
        screen.key(QStringLiteral("Down Return"));
    }
};

TEST_F(Demo, ConnectShareLogOutAndSignInAgain)
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "runs on an X display (xvfb-run)";
    QProcessEnvironment env = ProgramEnvironment(QString::fromStdString(home.Path()), QString::fromStdString(home / "unused"));
    env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
    env.insert("XAUTHORITY", qEnvironmentVariable("XAUTHORITY"));
    env.insert("LANG", "C.UTF-8");
    env.insert("TMPDIR", QString::fromStdString(home.Path()));
    demo.setProcessEnvironment(env);
    demo.setStandardOutputFile(QString::fromStdString(home / "demo.out"));
    // All the terminal would show, in its order.
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral("/bin/bash"), {QStringLiteral(CORVANTI_TEST_SOURCE_DIR "/../scripts/demo.sh"), CORVANTI_APP_PROGRAM});
    ASSERT_TRUE(demo.waitForStarted(30000));
    programPid = waitForProgram();
    ASSERT_GT(programPid, 0) << demoOutput().toStdString();
    screen.setProcessId(programPid);

    // The demo's one line says how to sign in again.
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("sign in again after Log Out: (\\S+), password (\\S+)\\n")).match(demoOutput());
    ASSERT_TRUE(line.hasMatch()) << demoOutput().toStdString();
    const QString email = line.captured(1);
    const QString password = line.captured(2);

    // Logged in at once: this computer with its camera, the workshop computer with its flash
    // drive (the fifth row) and its label printer.
    ASSERT_TRUE(screen.pageSwitch("Splash", "Devices"));
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("Workshop PC")));
    ASSERT_TRUE(screen.waitForWindows(1));
    // The line stays the last one on the terminal, below all the program says while it runs.
    EXPECT_TRUE(demoOutput().endsWith(line.captured(0))) << demoOutput().toStdString();

    // Connect: the connection goes through its steps and carries traffic that grows.
    qsizetype mark = screen.log().size();
    firstMenuItemOfRow(4);
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("<connect> done")));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("\"connect_info\":{\"compress\"")));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("\"stats\":{\"kbytes_in\":412.5,")));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("\"stats\":{\"kbytes_in\":825,")));
    screen.screenshot(QStringLiteral("demo-connected"), screen.mainWindow());

    // Disconnect from the same row: the device is available again.
    mark = screen.log().size();
    firstMenuItemOfRow(4);
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("<disconnect> done")));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("\"status\":\"aborted\"")));
    EXPECT_FALSE(screen.log().mid(mark).contains(QLatin1String("failed")));

    // Share the camera: its menu's third enabled item opens the invites, which list the new
    // invite once the service's new record of this computer has it.
    mark = screen.log().size();
    screen.key(QStringLiteral("Home Down Menu"));
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.key(QStringLiteral("Down Down Down Return"));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("Invites of device demo-camera")));
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.xdotool({"type", "--delay", "30", "friend@example.com"});
    // The send button sits at the right end of the address's row, at the popup's top.
    const QString popup = screen.popupWindow();
    ASSERT_FALSE(popup.isEmpty());
    screen.click(popup, ProgramOnScreen::geometryOf(popup).width() - 50, 24);
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("\"email\":\"friend@example.com\",\"id_invite\"")));
    screen.screenshot(QStringLiteral("demo-invite"));
    screen.xdotool({"key", "Escape"});
    ASSERT_TRUE(screen.waitForMainWindowAlone());

    // Log out, the second item of the File menu (right of the application's menu, whose first item
    // the keyboard selects on the way): the service asks for a login.
    mark = screen.log().size();
    screen.click(screen.mainWindow(), 30, 9);
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.key(QStringLiteral("Right Down Return"));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("=> Login")));

    // Sign in with the demo's e-mail and password: the devices page again.
    screen.type(password);
    screen.screenshot(QStringLiteral("demo-sign-in"), screen.mainWindow());
    mark = screen.log().size();
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("Page switch: Login => Splash")));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("=> Devices")));
    ASSERT_TRUE(screen.waitForLogAfter(mark, QStringLiteral("Workshop PC")));
    EXPECT_TRUE(screen.log().mid(mark).contains(email));
    EXPECT_FALSE(screen.log().contains(password));

    ::kill(pid_t(programPid), SIGTERM);
    programPid = 0;
    ASSERT_TRUE(demo.waitForFinished(60000));
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0);
}

} // namespace
