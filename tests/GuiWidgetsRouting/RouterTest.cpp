// The router with its real pages on the offscreen platform: every event of the bridge drives
// the model and the page shown, over a scripted library.

#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "bridge/CorvantiDll.h"
#include "logging/GuiLog.h"
#include "controls/CVNotificationController.h"
#include "controls/CVNotificationView.h"
#include "controls/CVProgress.h"
#include "JsonObjectFromText.h"
#include "text/Localizer.h"
#include "model/Connection.h"
#include "model/Model.h"
#include "model/Node.h"
#include "pages/CVDaemonErrorPageController.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVLoginPageController.h"
#include "pages/CVServerErrorPageController.h"
#include "pages/CVSplashPageController.h"
#include "pages/CVUpgradePageController.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs the router on a clock that stands still until a test moves it, with every log level
// captured. Tests feed bridge events straight into the application and then check the page shown,
// the model and the log lines.
class Router : public AppWindowFixture
{
protected:
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    SpdlogCapture log;

    void SetUp() override
    {
        // Some tests count debug lines, so the debug level must be on. The level is a global that
        // outlives the test, which is why TearDown sets it back to errors, warnings and
        // information.
        guiLogLevel = GuiLogError | GuiLogWarning | GuiLogInfo | GuiLogDebug | GuiLogVerbose;
        // The lambdas read the member at each call, so assigning to now later moves the time for
        // the application and the model together.
        app.setClock([this] { return now; });
        model.setClock([this] { return now; });
        setUpPages();
        app.activateSplash();
    }

    void TearDown() override { guiLogLevel = GuiLogError | GuiLogWarning | GuiLogInfo; }

    // Calls the router's handler directly, without going through the library, so a test can check
    // the page as soon as this returns.
    void service(const char* status) { app.corvantiService(&bridge, JsonObjectFromText(status)); }
    CVPageController* shown() const { return app.activePageController(); }
};

TEST_F(Router, EveryPageIsBuiltAndTheSplashPageComesFirst)
{
    // The casts give the braced list one element type; with three different controller types the
    // loop would not compile.
    for (CVPageController* page : {static_cast<CVPageController*>(app.splashController),
                                   static_cast<CVPageController*>(app.loginController),
                                   static_cast<CVPageController*>(app.devicesController)})
        EXPECT_TRUE(page->isViewLoaded());
    EXPECT_EQ(shown(), app.splashController);
    // The splash page's spinner turns from the moment the page is loaded.
    const auto* progress = app.splashController->view()->findChild<CVProgress*>(QStringLiteral("progress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isAnimating());
}

TEST_F(Router, PageSwitchLogLineNamesBothPages)
{
    app.activateLogin();
    // Activating the page already shown still writes a switch line, with the same name on both
    // sides.
    app.activateLogin();
    EXPECT_EQ(log.count("info|Page switch: Splash => Login"), 1u);
    EXPECT_EQ(log.count("info|Page switch: Login => Login"), 1u);
}

TEST_F(Router, FirstLoginRequestLogsOutAndShowsTheLoginPageTheSecondOnlyLogs)
{
    service(R"({"pipe": "connected", "server": "login_required"})");
    model.logIn();
    // The first request ends the login, keeps its reason and opens the login page. The "-"
    // fallback below tells a missing request from a stored one.
    app.corvantiLoginRequired(&bridge, QJsonValue("expired"));
    EXPECT_FALSE(model.loggedIn());
    EXPECT_EQ(model.loginRequest().value_or("-"), QString("expired"));
    EXPECT_EQ(shown(), app.loginController);

    // Leaving the login page first makes a second switch visible. The repeated request must
    // neither change the page nor replace the reason "expired" with "again".
    app.activateSplash();
    app.corvantiLoginRequired(&bridge, QJsonValue("again"));
    EXPECT_EQ(model.loginRequest().value_or("-"), QString("expired"));
    EXPECT_EQ(shown(), app.splashController);
    EXPECT_EQ(log.count("debug|Login is already requested."), 1u);
}

TEST_F(Router, UpgradeRequiredFailsWaitingOperationsAndShowsTheUpgradePage)
{
    model.setDaemonConnected(true);
    OperationRecord record;
    // The log-out must be waiting in the bridge before the upgrade status comes, or there would be
    // no operation for it to fail.
    record.observe(bridge.logoutComputer("7"), &window);
    ASSERT_TRUE(waitUntil([&] { return CorvantiDllTestAccess::waitingOperations(bridge) == 1; }));

    service(R"({"server": "server_upgrade_required"})");
    ASSERT_TRUE(waitUntil([&] { return !record.events.empty(); }));
    EXPECT_EQ(record.events.front(), "error:offline,-1,undefined");
    EXPECT_TRUE(app.upgradeRequired());
    // The login to the server is left undecided, which is different from a known false.
    EXPECT_FALSE(model.serverLoggedIn().has_value());
    EXPECT_EQ(shown(), app.upgradeController);
}

TEST_F(Router, NoLocalServiceBeatsAnUpgrade)
{
    service(R"({"server": "server_upgrade_required", "pipe": "connected"})");
    EXPECT_EQ(shown(), app.upgradeController);
    app.activateSplash();
    // Only the link is taken away here; the test does not withdraw the upgrade status. Asked
    // again, the router puts the missing link first.
    model.setDaemonConnected(false);
    app.showPageAfterSplash();
    EXPECT_EQ(shown(), app.daemonErrorController);
}

TEST_F(Router, LostLinkKeepsTheSplashPageButLeavesAnyOther)
{
    // The server field says "connected", but the lost link decides. The same event gives two
    // results in this test: the splash page stays, while the devices page is left for the daemon
    // error page.
    service(R"({"pipe": "disconnected", "server": "connected"})");
    EXPECT_FALSE(model.daemonConnected());
    EXPECT_EQ(shown(), app.splashController);

    service(R"({"pipe": "connected", "server": "connected"})");
    EXPECT_EQ(shown(), app.devicesController);
    service(R"({"pipe": "disconnected", "server": "connected"})");
    EXPECT_EQ(shown(), app.daemonErrorController);
}

// The library reports the link before the service has said anything on it: a normal start goes
// from the splash page to the devices page without the web-service error page in between,
// and a service that never tells still leads there.
TEST_F(Router, AnUndecidedLoginRightAfterTheLinkComesUpWaitsOnTheSplashPage)
{
    struct Case
    {
        const char* name;
        int secondsLater;
        const char* next; // nullptr: the splash page's timer asks the router again
        CVPageController* page;
    };
    // The waiting cases fix the limit: 2 seconds after the link came up the splash page still
    // stays, and at 3 seconds the error page comes. The "login_required" case ends on the error
    // page because a status alone does not open the login page; no corvantiLoginRequired event is
    // sent here.
    const Case cases[] = {
        {"the service is logged in", 0, R"({"pipe": "connected", "server": "connected"})", app.devicesController},
        {"the service has no web service", 0, R"({"pipe": "connected", "server": "disconnected"})",
         app.serverErrorController},
        {"the service asks for a login", 0, R"({"pipe": "connected", "server": "login_required"})",
         app.serverErrorController},
        {"still waiting", 2, nullptr, app.splashController},
        {"the service never tells", 3, nullptr, app.serverErrorController},
        {"the link is lost meanwhile", 0, R"({"pipe": "disconnected", "server": "disconnected"})", app.splashController},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window and model, so each begins by dropping the link and going back
        // to the splash page. The next "connected" is then a newly made link again.
        service(R"({"pipe": "disconnected", "server": "disconnected"})");
        app.activateSplash();
        // The log grows over all cases and earlier ones end on the error page, so only the
        // difference from this count matters.
        const size_t errorPages = log.count("=> ServerError");
        // This is the same text as the second case's next event. Right after the link comes up it
        // means undecided and keeps the splash page; sent a second time it means that there is no
        // web service.
        service(R"({"pipe": "connected", "server": "disconnected"})");
        EXPECT_EQ(shown(), app.splashController);
        EXPECT_EQ(app.splashController->statusText(), Localizer::localizedStringForKey("splash-pleasewait"));
        EXPECT_EQ(log.count("=> ServerError"), errorPages);
        // The clock moves only after the link is up, so secondsLater is the age of the link when
        // the router decides.
        now = now.addSecs(c.secondsLater);
        if (c.next)
            service(c.next);
        else
            app.showPageAfterSplash();
        EXPECT_EQ(shown(), c.page);
    }
}

TEST_F(Router, MiscInfoWithoutEmailDoesNotLogIn)
{
    // An empty address still delivers the server version but does not count as a login; the second
    // call, with an address, does both.
    app.corvantiEmailVersion(&bridge, QJsonValue(""), QJsonValue("3.1"));
    EXPECT_FALSE(model.loggedIn());
    EXPECT_EQ(model.serverVersion(), QString("3.1"));
    app.corvantiEmailVersion(&bridge, QJsonValue("a@b.c"), QJsonValue("3.2"));
    EXPECT_TRUE(model.loggedIn());
    EXPECT_EQ(model.email(), QString("a@b.c"));
}

TEST_F(Router, UndecidedServerWaitsThirtySecondsAfterLogin)
{
    app.corvantiEmailVersion(&bridge, QJsonValue("a@b.c"), QJsonValue("3"));
    // Set on the model with no server status, so the login to the server stays undecided and only
    // the time since the login decides.
    model.setDaemonConnected(true);

    // At 20 seconds the wait is still on. The 11 seconds added below make 31, just past the limit
    // of thirty, and the error page comes.
    now = now.addSecs(20);
    app.showPageAfterSplash();
    EXPECT_EQ(shown(), app.splashController);
    EXPECT_EQ(app.splashController->statusText(), Localizer::localizedStringForKey("splash-pleasewait"));
    // Plain text makes the labels show markup characters as they are instead of interpreting them.
    for (const char* label : {"statusLabel", "bottomLabel"})
        EXPECT_EQ(app.splashController->view()->findChild<QLabel*>(label)->textFormat(), Qt::PlainText) << label;

    now = now.addSecs(11);
    app.showPageAfterSplash();
    EXPECT_EQ(shown(), app.serverErrorController);
}

TEST_F(Router, OneComputerOnTheDevicesPageShowsTheInstallOtherNotice)
{
    app.corvantiEmailVersion(&bridge, QJsonValue("a@b.c"), QJsonValue("3"));
    // This computer is the only one in the model when the status below opens the devices page,
    // which is what brings the notice.
    app.corvantiComputer(&bridge, JsonObjectFromText(R"({"id_comp": "1", "comp_name": "Here", "local": true, "status": "online"})"));
    service(R"({"pipe": "connected", "server": "connected"})");
    EXPECT_EQ(shown(), app.devicesController);
    EXPECT_EQ(app.devicesController->notification()->text(), Localizer::localizedStringForKey("devices-install-other"));
}

TEST_F(Router, PageWithARunningOperationIsNotLeft)
{
    service(R"({"pipe": "connected", "server": "login_required"})");
    // A null reason is enough for the request to open the login page.
    app.corvantiLoginRequired(&bridge, QJsonValue());
    ASSERT_EQ(shown(), app.loginController);

    // A running operation holds its page. The lost link below would otherwise lead to the daemon
    // error page, and an explicit activation is refused with nullptr; neither may write a switch
    // line.
    app.loginController->startOperation("login", nullptr);
    const size_t switches = log.count("Page switch:");
    service(R"({"pipe": "disconnected", "server": "connected"})");
    EXPECT_EQ(app.activateDevices(), nullptr);
    EXPECT_EQ(shown(), app.loginController);
    EXPECT_EQ(log.count("Page switch:"), switches);

    app.loginController->stopOperation();
    // The same event as before now changes the page, which shows that only the operation had held
    // it.
    service(R"({"pipe": "disconnected", "server": "connected"})");
    EXPECT_EQ(shown(), app.daemonErrorController);
}

// Each page's answer to a login request; without the local service the router chooses the
// daemon error page.
TEST_F(Router, LogInOnEachPage)
{
    struct Case
    {
        const char* name;
        CVPageController* page;
        CVPageController* after;
        const char* noticeKey; // on the page after; nullptr: none
        const char* splashStatusKey; // nullptr: not checked
    };
    const Case cases[] = {
        {"splash: the router chooses", app.splashController, app.daemonErrorController, nullptr, nullptr},
        {"login: nothing", app.loginController, app.loginController, nullptr, nullptr},
        {"devices: the login page asks", app.devicesController, app.loginController, "please-login", nullptr},
        {"any other: the splash page waits", app.serverErrorController, app.splashController, nullptr, "splash-pleasewait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(app.activateController(c.page), c.page);
        // The cases reuse the same controllers, so a notice left by an earlier case would be taken
        // for one raised by this logIn. Both pages are cleared because the answer may appear on
        // either.
        c.page->hideNotificationArea();
        c.after->hideNotificationArea();
        c.page->logIn();
        EXPECT_EQ(shown(), c.after);
        CVNotificationController* bar = c.after->notification();
        // A notice counts as shown when its view is a child of the page's widget. This does not
        // depend on the window being visible, which it need not be here.
        const bool barShown = bar->view()->parentWidget() == c.after->page();
        EXPECT_EQ(barShown, c.noticeKey != nullptr);
        if (c.noticeKey) {
            EXPECT_EQ(bar->text(), Localizer::localizedStringForKey(c.noticeKey));
            EXPECT_EQ(bar->notificationView()->type(), CVNotificationType::Blue);
        }
        if (c.splashStatusKey) {
            EXPECT_EQ(app.splashController->statusText(), Localizer::localizedStringForKey(c.splashStatusKey));
        }
    }
}

TEST_F(Router, EscapeOnTheSplashPageRoutesOnlyWithTheLocalService)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    app.activateSplash();
    QWidget* page = app.splashController->view();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(shown(), app.splashController) << "not while the local service is away";

    model.setDaemonConnected(true);
    // The upgrade status gives the router a destination that is neither the splash page nor the
    // daemon error page, so the result cannot be confused with the key being ignored or the link
    // still missing.
    app.setUpgradeRequired(true);
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(shown(), app.upgradeController);
}

TEST_F(Router, WindowTitleFollowsTheLogin)
{
    app.bindWindowTitle();
    EXPECT_EQ(window.windowTitle(), QString("Corvanti"));
    app.corvantiEmailVersion(&bridge, QJsonValue("a@b.c"), QJsonValue("3"));
    // U+2068 and U+2069 isolate the address, so that right-to-left characters in it cannot reorder
    // the rest of the title.
    EXPECT_EQ(window.windowTitle(), QString::fromUtf16(u"Corvanti - \u2068a@b.c\u2069"));
    model.logOut();
    EXPECT_EQ(window.windowTitle(), QString("Corvanti"));
}

TEST_F(Router, ConnectionStatusReachesTheDevice)
{
    model.logIn();
    // One record builds the computer, its device and the device's connection; the connection is
    // then found by its own id, "12".
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
        "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "shared",
                     "connect_info": {"id_connection": "12", "status": "connecting"}}]})"));
    // The pointer is taken before the event and read after it, so the event has to update this
    // very object. Replacing it with a new one would leave the old values here.
    const ConnectionPtr connection = model.connectionWithId(QStringLiteral("12"));
    ASSERT_NE(connection, nullptr);
    app.corvantiConnection(&bridge, JsonObjectFromText(R"({"id_connection": "12", "status": "sharing", "stats": {"kbytes_in": 3}})"));
    EXPECT_EQ(connection->status(), QStringLiteral("sharing"));
    EXPECT_EQ(connection->kbytesIn(), 3.0);
}

TEST_F(Router, BannersReachTheDevicesPage)
{
    app.corvantiBanners(&bridge, JsonObjectFromText(R"({"4": {"valid": true, "text": "maintenance tonight"}})"));
    ASSERT_EQ(app.devicesController->shownBannerIds(), QStringList{"4"});
    EXPECT_EQ(app.devicesController->bannerController(QStringLiteral("4"))->text(), QStringLiteral("maintenance tonight"));
    // The key is the banner's id. An entry that is no longer valid needs no text and takes the
    // banner off the page.
    app.corvantiBanners(&bridge, JsonObjectFromText(R"({"4": {"valid": false}})"));
    EXPECT_TRUE(app.devicesController->shownBannerIds().isEmpty());
}

// A temporary message stays for its while, then the router chooses the page.
TEST_F(Router, TemporaryMessageHandsOverToTheRouterAfterItsWhile)
{
    // These three settings let the router choose the devices page once the message has had its
    // time.
    model.logIn();
    model.setDaemonConnected(true);
    model.updateServerLoggedIn(true);
    // The message is timed by a real timer, not by the fixture's clock, so real time is measured.
    // Starting before the message is shown means the measured time cannot come out shorter than
    // the message's own.
    QElapsedTimer shownFor;
    shownFor.start();
    app.splashController->showPleaseWait();
    EXPECT_EQ(app.splashController->statusText(), Localizer::localizedStringForKey("splash-pleasewait"));
    // One round of the event loop must not end the message at once.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), app.splashController);

    ASSERT_TRUE(waitUntil([this] { return shown() == app.devicesController; }, 20000));
    // Qt may end a coarse timer up to 5 % early.
    EXPECT_GE(shownFor.elapsed(), 1400);
}

} // namespace

namespace {

// The menu's log-out over a bridge whose commands end as the test says.
class RouterLogOut : public ScriptedBridgeWindowFixture
{
protected:
    // Leaves a log-out of the local computer, id "5", waiting for its answer; each test then
    // decides how it ends. The devices page is opened first so that a failure has a page to stay
    // on.
    void SetUp() override
    {
        setUpPages();
        model.logIn();
        model.setDaemonConnected(true);
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "5", "comp_name": "Desk", "status": "online", "local": true})"));
        app.activateDevices();
        app.logOut();
        // The command may reach the library after logOut has returned, so the list is read only
        // once a call is there.
        ASSERT_TRUE(bridge.waitForCalls(1));
        ASSERT_EQ(bridge.calls().front(), "CV_LogoutComputerAsync(5,-1)");
    }
};

TEST_F(RouterLogOut, LoggedOutShowsTheSplashPageWaiting)
{
    // The login ends only with this answer; the command itself was already under way in SetUp.
    bridge.finish(bridge.lastId(), JsonObjectFromText(R"({"error": "OK"})"));
    ASSERT_TRUE(waitUntil([this] { return app.activePageController() == app.splashController; }));
    EXPECT_FALSE(model.loggedIn());
    EXPECT_EQ(app.splashController->statusText(), Localizer::localizedStringForKey("splash-pleasewait"));
}

TEST_F(RouterLogOut, FailedLogOutLeavesTheNoticeOnThePageShown)
{
    bridge.fail(bridge.lastId(), QStringLiteral("error"));
    // A failure changes no page, so the notice's text is the sign that the answer has been
    // handled. The checks after it make sure that the page and the login stayed as they were.
    ASSERT_TRUE(waitUntil([this] {
        return app.devicesController->notification()->text() == Localizer::localizedStringForKey("logout-failed-error");
    }));
    EXPECT_EQ(app.devicesController->notification()->notificationView()->type(), CVNotificationType::Red);
    EXPECT_EQ(app.activePageController(), app.devicesController);
    EXPECT_TRUE(model.loggedIn());
}

// A rename that the service refuses because the name is taken shows its notice on the page in
// view, through the model's request to the window.
using RouterRename = ScriptedBridgeWindowFixture;

TEST_F(RouterRename, NameTakenNoticeOnThePageShown)
{
    setUpPages();
    model.logIn();
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "5", "comp_name": "Desk", "status": "online"})"));
    app.activateDevices();

    // Setting the name on the model's node is what sends the command; the page takes no part in
    // it.
    model.findNodeWithId("5")->setDisplayedName("Laptop");
    ASSERT_TRUE(bridge.waitForCalls(1));
    // The refusal comes as a finished command with the error inside its JSON, not through fail()
    // as in the failed log-out, so the result's content has to be examined.
    bridge.finish(bridge.lastId(), JsonObjectFromText(R"({"error": "name_exist"})"));
    EXPECT_TRUE(waitUntil([&] {
        return app.devicesController->notification()->text()
               == Localizer::localizedStringForKey("rename-node-name-exists-error");
    }));
}

} // namespace
