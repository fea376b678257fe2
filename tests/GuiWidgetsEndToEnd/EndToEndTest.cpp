// The built program on a real X display (the test runs under xvfb-run), against the local-service
// and web-service simulators: from the splash page through the error pages and the login to the
// devices page, driven with xdotool as a user would, with a screenshot of every stop.

#include "GlobalSettingsFile.h"
#include "LibraryHarness.h"
#include "LocalServiceSim.h"
#include "ProgramEnvironment.h"
#include "ScratchFolder.h"
#include "WebServiceSim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <sstream>

using corvanti::test::ScratchFolder;
using corvanti::testing::GlobalSettingsFile;
using corvanti::testing::LibraryHarness;
using corvanti::testing::LocalServiceSim;
using corvanti::testing::WebServiceSim;

namespace {

const char* const kEmail = "kim@corvanti.example";
const char* const kPassword = "Corvanti-e2e-7";

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Json::Value Account()
{
    std::ifstream file(CORVANTI_TEST_SOURCE_DIR "/GuiWidgetsEndToEnd/account.json");
    std::stringstream text;
    text << file.rdbuf();
    Json::Value account;
    EXPECT_TRUE(Json::Reader().parse(text.str(), account)) << "account.json";
    return account;
}

// A field of a form that the web service received (pairs of name and value).
std::string FormField(const Json::Value& request, const std::string& name)
{
    for (const Json::Value& field : request["form"])
        if (field[0].asString() == name)
            return field[1].asString();
    return std::string();
}

Json::Value On(bool on)
{
    Json::Value fields;
    fields["on"] = on;
    return fields;
}

// Screenshots go into the build folder unless CORVANTI_SCREENSHOTS names another.
QString ScreenshotFolder()
{
    const QString chosen = qEnvironmentVariable("CORVANTI_SCREENSHOTS");
    return chosen.isEmpty() ? QStringLiteral(CORVANTI_BUILD_DIR "/screenshots") : chosen;
}

class EndToEnd : public ::testing::Test
{
protected:
    ScratchFolder home;
    LocalServiceSim local;
    WebServiceSim web;
    QProcess app;

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(30000))
                app.kill();
        }
    }

    QString log() const { return ReadAll(QString::fromStdString(home / ".local/state/corvanti/corvanti.log")); }

    bool waitForLog(const QString& text, int milliseconds = 60000) const
    {
        QDeadlineTimer deadline(milliseconds);
        while (!log().contains(text)) {
            if (deadline.hasExpired() || app.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    ::testing::AssertionResult pageSwitch(const char* from, const char* to) const
    {
        const QString line = QStringLiteral("Page switch: %1 => %2").arg(QLatin1String(from), QLatin1String(to));
        if (waitForLog(line))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << line.toStdString() << "\" in\n" << log().toStdString();
    }

    static QString xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("/usr/bin/xdotool"), arguments);
        if (!tool.waitForFinished(30000))
            return QString();
        return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    }

    // The program's windows on screen: the main window first (the largest), then its menus and
    // popups.
    QList<QRect> visibleWindows() const
    {
        QList<QRect> frames;
        const QStringList ids = xdotool({"search", "--onlyvisible", "--pid", QString::number(app.processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QRect frame = geometryOf(id);
            if (frame.width() > 1 && frame.height() > 1)
                frames.append(frame);
        }
        std::sort(frames.begin(), frames.end(),
                  [](const QRect& a, const QRect& b) { return a.width() * a.height() > b.width() * b.height(); });
        return frames;
    }

    bool waitForWindows(int count) const
    {
        QDeadlineTimer deadline(30000);
        while (visibleWindows().size() < count) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    QString mainWindow() const
    {
        return xdotool({"search", "--onlyvisible", "--classname", "corvanti"}).section(QLatin1Char('\n'), 0, 0);
    }

    // The visible window of the program with that title, once there is one.
    QString windowNamed(const QString& title, int milliseconds = 30000) const
    {
        QDeadlineTimer deadline(milliseconds);
        for (;;) {
            const QString id = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(app.processId()), "--name",
                                        QLatin1Char('^') + title + QLatin1Char('$')})
                                   .section(QLatin1Char('\n'), 0, 0);
            if (!id.isEmpty() || deadline.hasExpired())
                return id;
            QThread::msleep(50);
        }
    }

    // Keys and text go to the window with the input focus; there is no window manager to
    // give it to a window.
    void focusMainWindow() const { xdotool({"windowfocus", "--sync", mainWindow()}); }

    void key(const QString& keys, const QString& window = QString()) const
    {
        xdotool({"windowfocus", "--sync", window.isEmpty() ? mainWindow() : window});
        xdotool(QStringList{"key", "--delay", "60"} + keys.split(QLatin1Char(' ')));
    }

    void click(const QString& window, int x, int y) const
    {
        xdotool({"mousemove", "--sync", "--window", window, QString::number(x), QString::number(y)});
        xdotool({"click", "1"});
    }

    void type(const QString& text) const
    {
        focusMainWindow();
        xdotool({"type", "--delay", "30", text});
    }

    static QRect geometryOf(const QString& window)
    {
        QRect frame;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                frame.moveLeft(value.toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                frame.moveTop(value.toInt());
            else if (line.startsWith(QLatin1String("WIDTH=")))
                frame.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                frame.setHeight(value.toInt());
        }
        return frame;
    }

    // The area of one window, or of every window of the program, written as name.png once the
    // program has had a moment to paint (the pages animate nothing, but the spinner turns).
    void screenshot(const QString& name, const QString& window = QString()) const
    {
        QRect area;
        if (!window.isEmpty()) {
            // A window that animates its size is taken once it keeps one.
            area = geometryOf(window);
            QDeadlineTimer deadline(10000);
            for (QRect before; area != before && !deadline.hasExpired();) {
                before = area;
                QThread::msleep(300);
                area = geometryOf(window);
            }
        } else
            for (const QRect& frame : visibleWindows())
                area = area.united(frame);
        ASSERT_FALSE(area.isEmpty()) << name.toStdString();
        // Two frames of the event loop of the program: let it paint what it just laid out.
        QThread::msleep(400);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        ASSERT_TRUE(QDir().mkpath(ScreenshotFolder()));
        const QString path = ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
    }

    void sendCommands(const Json::Value& commands)
    {
        for (const Json::Value& command : commands)
            ASSERT_FALSE(local.SendCommand(command["cmd"].asString(), command["fields"]).empty()) << command["cmd"].asString();
    }
};

TEST_F(EndToEnd, FromTheSplashPageToTheDevicesPage)
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "runs on an X display (xvfb-run)";
    const Json::Value account = Account();
    ASSERT_TRUE(local.Start());
    ASSERT_TRUE(web.Start());
    web.UseAsWebService();
    WebServiceSim::UseTestCA();
    GlobalSettingsFile::Instance().Set("gui_host", "127.0.0.1");
    GlobalSettingsFile::Instance().Set("gui_port", std::to_string(local.Port()));
    Json::Value localAnswer;
    localAnswer["fields"] = account["local"];
    ASSERT_TRUE(local.Script("get_local_list_dev", localAnswer));
    // No local service yet: the program waits on its splash page.
    ASSERT_TRUE(local.Call("listen", On(false))["ok"].asBool());

    QProcessEnvironment env = ProgramEnvironment(
        QString::fromStdString(home.Path()), QFileInfo(QString::fromStdString(GlobalSettingsFile::Instance().Path())).path());
    env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
    env.insert("XAUTHORITY", qEnvironmentVariable("XAUTHORITY"));
    env.insert("LANG", "C.UTF-8");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(CORVANTI_APP_PROGRAM, {"--no-setup"});
    ASSERT_TRUE(app.waitForStarted(30000));

    // No local service: the daemon page.
    ASSERT_TRUE(waitForLog(QStringLiteral("=> DaemonError")));
    ASSERT_TRUE(waitForWindows(1));
    screenshot(QStringLiteral("error-daemon"));

    // The service answers, but it has no link to the web service.
    ASSERT_TRUE(local.Call("listen", On(true))["ok"].asBool());
    ASSERT_TRUE(pageSwitch("DaemonError", "ServerError"));
    screenshot(QStringLiteral("error-server"));

    ASSERT_FALSE(local.SendCommand("required_software_upgrade").empty());
    ASSERT_TRUE(pageSwitch("ServerError", "Upgrade"));
    screenshot(QStringLiteral("error-upgrade"));

    // The service is linked again and asks for a login of this computer.
    Json::Value loggedOut = account["commands"][0]["fields"];
    loggedOut["status"]["server"]["logged"] = false;
    ASSERT_FALSE(local.SendCommand("service_status", loggedOut).empty());
    Json::Value request;
    request["name"] = "Bench PC";
    request["hid"] = "e2e-hid";
    request["csr"] = LibraryHarness::CertificateRequest();
    ASSERT_FALSE(local.SendCommand("request_login", request).empty());
    ASSERT_TRUE(waitForLog(QStringLiteral("=> Login")));

    type(QString::fromLatin1(kEmail));
    key(QStringLiteral("Tab"));
    screenshot(QStringLiteral("login"));
    type(QString::fromLatin1(kPassword));
    key(QStringLiteral("Return"));

    // The login: the web service adds the computer, the local service gets its certificate.
    const Json::Value requests = web.WaitRequests(1, 60);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"].asString(), "/nodes/add");
    EXPECT_EQ(requests[0]["problems"].size(), 0u) << requests[0]["problems"].toStyledString();
    EXPECT_EQ(FormField(requests[0], "email"), kEmail);
    EXPECT_EQ(FormField(requests[0], "hid"), "e2e-hid");
    const Json::Value certificate = local.WaitForRequest("set_certificate", 60);
    ASSERT_TRUE(certificate.isObject());
    EXPECT_EQ(certificate["message"]["email"].asString(), kEmail);

    // Logged in at the web service; the splash page waits for the local service to say so.
    ASSERT_TRUE(pageSwitch("Login", "Splash"));
    screenshot(QStringLiteral("splash"));

    // Logged in: the service reports the account's computers and devices.
    sendCommands(account["commands"]);
    ASSERT_TRUE(waitForLog(QStringLiteral("=> Devices")));
    EXPECT_TRUE(local.WaitForRequest("get_local_list_dev", 60).isObject());
    ASSERT_TRUE(waitForLog(QStringLiteral("Lab bench")));

    // Two more states: a connection being made, and a device that could not be connected (the
    // seventh row, "Photos": its menu's first enabled item connects).
    Json::Value connecting;
    connecting["id_connection"] = "conn-tablet";
    connecting["id_comp"] = "e2e-desk";
    connecting["id_device"] = "desk-tablet";
    connecting["status"] = "connecting";
    ASSERT_FALSE(local.SendCommand("connection_status", connecting).empty());
    ASSERT_TRUE(waitForLog(QStringLiteral("\"connecting\"")));
    Json::Value refused;
    refused["mode"] = "answer";
    refused["err"] = "ERROR";
    ASSERT_TRUE(local.Script("connect_remote_dev", refused));
    key(QStringLiteral("Home Down Down Down Down Down Down Menu"));
    ASSERT_TRUE(waitForWindows(2));
    key(QStringLiteral("Down Return"));
    const Json::Value connect = local.WaitForRequest("connect_remote_dev", 30);
    ASSERT_TRUE(connect.isObject());
    EXPECT_EQ(connect["message"]["devid"].asString(), "desk-drive");
    ASSERT_TRUE(waitForLog(QStringLiteral("<connect> failed")));
    screenshot(QStringLiteral("devices"));

    // The context menu of the second device of this computer (in use by another computer).
    key(QStringLiteral("Home Down Down Menu"));
    ASSERT_TRUE(waitForWindows(2));
    screenshot(QStringLiteral("device-menu"));
    key(QStringLiteral("Escape"));

    // The invites popover of the fourth row, the scanner this computer shares by invitation: its
    // menu's third enabled item. The popup takes the keyboard, so the address goes straight in.
    key(QStringLiteral("Home Down Down Down Menu"));
    ASSERT_TRUE(waitForWindows(2));
    key(QStringLiteral("Down Down Down Return"));
    ASSERT_TRUE(waitForLog(QStringLiteral("Invites of device bench-scanner")));
    ASSERT_TRUE(waitForWindows(2));
    xdotool({"type", "--delay", "30", "lee@example.com"});
    screenshot(QStringLiteral("invites"));
    xdotool({"key", "Escape"});

    // The About window, from the application menu (its first item; the menu bar sits at the
    // top of the window, the application's menu first).
    click(mainWindow(), 30, 9);
    ASSERT_TRUE(waitForWindows(2));
    key(QStringLiteral("Down Return"));
    const QString about = windowNamed(QStringLiteral("About Corvanti"));
    ASSERT_FALSE(about.isEmpty());
    // Without a window manager every window opens at the screen's corner: this one moves off
    // the main window's menu bar.
    xdotool({"windowmove", "--sync", about, "520", "0"});
    screenshot(QStringLiteral("about"), about);

    // The preferences, the menu's next item (the About window stays open beside them): the
    // connection pane first, then the proxy pane from the toolbar's second button.
    click(mainWindow(), 30, 9);
    ASSERT_TRUE(waitForWindows(2));
    key(QStringLiteral("Down Down Return"));
    const QString connectionPane = windowNamed(QStringLiteral("Connection"));
    ASSERT_FALSE(connectionPane.isEmpty());
    EXPECT_TRUE(local.WaitForRequest("get_proxy_settings", 30).isObject());
    screenshot(QStringLiteral("prefs-connection"), connectionPane);
    // The second button sits right of the first one, whose width follows the font: a few
    // places along the toolbar, until the title says the proxy pane is shown.
    QString proxyPane;
    for (int x = 113; x <= 213 && proxyPane.isEmpty(); x += 25) {
        click(connectionPane, x, 28);
        proxyPane = windowNamed(QStringLiteral("Proxy"), 3000);
    }
    ASSERT_FALSE(proxyPane.isEmpty());
    screenshot(QStringLiteral("prefs-proxy"), proxyPane);

    // The password never reached a log line.
    EXPECT_FALSE(log().contains(QLatin1String(kPassword)));
    EXPECT_FALSE(ReadAll(QString::fromStdString(home / ".local/state/corvanti/com.norwyn.corvanti.ctrl.log"))
                     .contains(QLatin1String(kPassword)));

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace
