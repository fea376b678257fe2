// The built program on a real X display (the test runs under xvfb-run), against the local-service
// and web-service simulators: from the splash page through the error pages and the login to the
// devices page, driven with xdotool as a user would, with a screenshot of every stop.

#include "GlobalSettingsFile.h"
#include "LibraryHarness.h"
#include "LocalServiceSim.h"
#include "ProgramEnvironment.h"
#include "ProgramOnScreen.h"
#include "ScratchFolder.h"
#include "WebServiceSim.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QProcess>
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

class EndToEnd : public ::testing::Test
{
protected:
    ScratchFolder home;
    LocalServiceSim local;
    WebServiceSim web;
    QProcess app;
    ProgramOnScreen screen{QString::fromStdString(home / ".local/state/corvanti/corvanti.log")};

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(30000))
                app.kill();
        }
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
    screen.setProcessId(app.processId());

    // No local service: the daemon page.
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("=> DaemonError")));
    ASSERT_TRUE(screen.waitForWindows(1));
    screen.screenshot(QStringLiteral("error-daemon"));

    // The service answers, but it has no link to the web service, and says so (until it has
    // said anything the splash page waits).
    ASSERT_TRUE(local.Call("listen", On(true))["ok"].asBool());
    ASSERT_TRUE(local.WaitForConnections(1, 30.0));
    Json::Value offline = account["commands"][0]["fields"];
    offline["status"]["server"]["connected"] = false;
    ASSERT_FALSE(local.SendCommand("service_status", offline).empty());
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("=> ServerError")));
    screen.screenshot(QStringLiteral("error-server"));

    ASSERT_FALSE(local.SendCommand("required_software_upgrade").empty());
    ASSERT_TRUE(screen.pageSwitch("ServerError", "Upgrade"));
    screen.screenshot(QStringLiteral("error-upgrade"));

    // The service is linked again and asks for a login of this computer.
    Json::Value loggedOut = account["commands"][0]["fields"];
    loggedOut["status"]["server"]["logged"] = false;
    ASSERT_FALSE(local.SendCommand("service_status", loggedOut).empty());
    Json::Value request;
    request["name"] = "Bench PC";
    request["hid"] = "e2e-hid";
    request["csr"] = LibraryHarness::CertificateRequest();
    ASSERT_FALSE(local.SendCommand("request_login", request).empty());
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("=> Login")));

    screen.type(QString::fromLatin1(kEmail));
    screen.key(QStringLiteral("Tab"));
    screen.screenshot(QStringLiteral("login"));
    screen.type(QString::fromLatin1(kPassword));
    screen.key(QStringLiteral("Return"));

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
    ASSERT_TRUE(screen.pageSwitch("Login", "Splash"));
    screen.screenshot(QStringLiteral("splash"));

    // Logged in: the service reports the account's computers and devices.
    sendCommands(account["commands"]);
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("=> Devices")));
    EXPECT_TRUE(local.WaitForRequest("get_local_list_dev", 60).isObject());
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("Lab bench")));

    // Two more states: a connection being made, and a device that could not be connected (the
    // seventh row, "Photos": its menu's first enabled item connects).
    Json::Value connecting;
    connecting["id_connection"] = "conn-tablet";
    connecting["id_comp"] = "e2e-desk";
    connecting["id_device"] = "desk-tablet";
    connecting["status"] = "connecting";
    ASSERT_FALSE(local.SendCommand("connection_status", connecting).empty());
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("\"connecting\"")));
    Json::Value refused;
    refused["mode"] = "answer";
    refused["err"] = "ERROR";
    ASSERT_TRUE(local.Script("connect_remote_dev", refused));
    screen.key(QStringLiteral("Home Down Down Down Down Down Down Menu"));
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.key(QStringLiteral("Down Return"));
    const Json::Value connect = local.WaitForRequest("connect_remote_dev", 30);
    ASSERT_TRUE(connect.isObject());
    EXPECT_EQ(connect["message"]["devid"].asString(), "desk-drive");
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("<connect> failed")));
    screen.screenshot(QStringLiteral("devices"));

    // The context menu of the second device of this computer (in use by another computer).
    screen.key(QStringLiteral("Home Down Down Menu"));
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.screenshot(QStringLiteral("device-menu"));
    screen.key(QStringLiteral("Escape"));

    // The main window leaves the screen's middle, where an alert placed by the screen alone
    // would pass for one placed over the window.
    screen.xdotool({"windowmove", "--sync", screen.mainWindow(), "40", "40"});

    // The invites popover of the fourth row, the scanner this computer shares by invitation: its
    // menu's third enabled item. The popup takes the keyboard, so the address goes straight in.
    screen.key(QStringLiteral("Home Down Down Down Menu"));
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.key(QStringLiteral("Down Down Down Return"));
    ASSERT_TRUE(screen.waitForLog(QStringLiteral("Invites of device bench-scanner")));
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.xdotool({"type", "--delay", "30", "lee@example.com"});
    screen.screenshot(QStringLiteral("invites"));
    // The account's own address instead: its alert opens over the main window, on the screen.
    screen.xdotool({"key", "ctrl+a"});
    screen.xdotool({"type", "--delay", "30", kEmail});
    screen.xdotool({"key", "Return"});
    const QString alert = screen.windowNamed(QStringLiteral("Corvanti"));
    ASSERT_FALSE(alert.isEmpty());
    const QRect alertFrame = ProgramOnScreen::withFrame(alert);
    const QRect mainWindowFrame = ProgramOnScreen::withFrame(screen.mainWindow());
    EXPECT_LE((alertFrame.center() - mainWindowFrame.center()).manhattanLength(), 4)
        << "the alert at " << alertFrame.x() << "," << alertFrame.y() << " over the main window at " << mainWindowFrame.x()
        << "," << mainWindowFrame.y();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(alertFrame));
    screen.screenshot(QStringLiteral("alert-own-address"));
    screen.key(QStringLiteral("Return"), alert);
    for (QDeadlineTimer gone(30000); !screen.windowNamed(QStringLiteral("Corvanti"), 0).isEmpty() && !gone.hasExpired();)
        QThread::msleep(50);
    screen.xdotool({"key", "Escape"});
    ASSERT_TRUE(screen.waitForMainWindowAlone());

    // The About window, from the application menu (its first item; the menu bar sits at the
    // top of the window, the application's menu first).
    screen.click(screen.mainWindow(), 30, 9);
    ASSERT_TRUE(screen.waitForWindows(2));
    screen.key(QStringLiteral("Down Return"));
    const QString about = screen.windowNamed(QStringLiteral("About Corvanti"));
    ASSERT_FALSE(about.isEmpty());
    // It opens over the main window, centred as Preferences is.
    const QRect mainFrame = ProgramOnScreen::withFrame(screen.mainWindow());
    const QRect aboutFrame = ProgramOnScreen::withFrame(about);
    EXPECT_LE((aboutFrame.center() - mainFrame.center()).manhattanLength(), 4)
        << "About at " << aboutFrame.x() << "," << aboutFrame.y() << " over the main window at " << mainFrame.x() << ","
        << mainFrame.y();
    screen.screenshot(QStringLiteral("about"), about);

    // The preferences, by their key from the About window: over the main window, in front, and
    // clear of About, which stays in sight over the main window too. The connection pane first,
    // then the proxy pane from the toolbar's second button.
    ASSERT_TRUE(ProgramOnScreen::stackedAbove(about, screen.mainWindow()));
    screen.key(QStringLiteral("ctrl+comma"), about);
    const QString connectionPane = screen.windowNamed(QStringLiteral("Connection"));
    ASSERT_FALSE(connectionPane.isEmpty());
    EXPECT_TRUE(ProgramOnScreen::stackedAbove(connectionPane, screen.mainWindow()));
    EXPECT_TRUE(ProgramOnScreen::stackedAbove(about, screen.mainWindow()));
    const QRect preferencesFrame = ProgramOnScreen::withFrame(connectionPane);
    EXPECT_FALSE(preferencesFrame.intersects(ProgramOnScreen::withFrame(about)))
        << "Preferences at " << preferencesFrame.y() << "-" << preferencesFrame.bottom() << " over About at "
        << aboutFrame.y() << "-" << aboutFrame.bottom();
    screen.screenshot(QStringLiteral("about-and-prefs"));
    EXPECT_TRUE(local.WaitForRequest("get_proxy_settings", 30).isObject());
    screen.screenshot(QStringLiteral("prefs-connection"), connectionPane);
    // The second button sits right of the first one, whose width follows the font: a few
    // places along the toolbar, until the title says the proxy pane is shown.
    QString proxyPane;
    for (int x = 113; x <= 213 && proxyPane.isEmpty(); x += 25) {
        screen.click(connectionPane, x, 28);
        proxyPane = screen.windowNamed(QStringLiteral("Proxy"), 3000);
    }
    ASSERT_FALSE(proxyPane.isEmpty());
    screen.screenshot(QStringLiteral("prefs-proxy"), proxyPane);
    // The taller pane moved the window up as far as it needed to stay on the screen.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(ProgramOnScreen::withFrame(proxyPane)));

    // The password never reached a log line.
    EXPECT_FALSE(screen.log().contains(QLatin1String(kPassword)));
    EXPECT_FALSE(ReadAll(QString::fromStdString(home / ".local/state/corvanti/com.norwyn.corvanti.ctrl.log"))
                     .contains(QLatin1String(kPassword)));

    // Ctrl+Q in the preferences window quits the program, as it does in the main window.
    screen.key(QStringLiteral("ctrl+q"), proxyPane);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace
