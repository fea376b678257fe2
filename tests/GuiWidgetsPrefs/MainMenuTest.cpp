/*
 * Drives the main window's menu items by object name and checks what they do to the model, the
 * user defaults, the bridge's library and the windows they open. The fixture puts a settings
 * library behind a real bridge object, which stays stopped until a test starts it, and gives the
 * app its model and bridge before the menus are set up. Outside effects are replaced or recorded:
 * opened addresses, the save dialog, the clock, the uninstall runner and the alerts. Tests that
 * start the bridge stop it again at their end.
 */
#include "SettingsLibrary.h"

#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "JsonObjectFromText.h"
#include "OpenedUrls.h"
#include "WhenShown.h"

#include "Alerts.h"
#include "bridge/CorvantiDll.h"
#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "MainWindowGeometry.h"
#include "ScratchFolder.h"
#include "settings/WebSiteSettings.h"
#include "controls/CVNotificationController.h"
#include "pages/CVSplashPageController.h"
#include "about/CVAboutWC.h"
#include "model/Device.h"
#include "model/DisplaySwitches.h"
#include "model/Model.h"
#include "model/Node.h"
#include "prefs-window/CVPreferencesWC.h"
#include "prefs-window/CVProxyPrefsPane.h"

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using corvanti::test::ScopedEnv;
using corvanti::test::ScratchFolder;

namespace {

// The settings library behind a bridge that the test starts itself.
struct SettingsLibraryBridge
{
    // Declared before the bridge, so it is built first and destroyed last, and the bridge never
    // outlives the library it calls.
    SettingsLibrary library;
    CorvantiDll bridge{SettingsLibrary::api()};

    CorvantiDll& dll() { return bridge; }
};

// Each test gets a fresh window, app and model from the base fixture, with the menus already set
// up by SetUp().
class MainMenu : public AppWindowOver<SettingsLibraryBridge>
{
protected:
    void SetUp() override
    {
        app.setModel(&model);
        app.setBridge(&bridge);
        // Comes last, so that the menus are set up with the model and the bridge already in place.
        app.awakeFromNib();
    }

    // Searches the submenus too. An unknown name gives a null pointer, which the callers use
    // without a check, so a renamed item crashes its test.
    QAction* Item(const char* name) const { return window.menuBar()->findChild<QAction*>(name); }
    // Shows the main window near the screen's top right corner, away from its middle, so that a
    // window centred on the screen and one centred over the main window are told apart; gives
    // the available screen.
    QRect ShowMainWindowAwayFromTheMiddle()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // With a screen 1920 wide starting at 0, the window starts at 1360 and ends at 1880, which
        // leaves 40 pixels on the right.
        window.setGeometry(screen.x() + screen.width() - 560, screen.y() + 40, 520, 500);
        window.show();
        // A function that returns a value cannot use ASSERT macros, so failures are only recorded
        // here and the callers stop on HasFailure().
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_NE(window.frameGeometry().center(), screen.center()) << "the two places differ";
        return screen;
    }
    bool Enabled(const char* name)
    {
        // Refreshes the enabled states as opening a menu would. Tests of items that follow a
        // change by themselves must read Item() directly instead.
        app.validateMenus();
        return Item(name)->isEnabled();
    }

    // Points the home folder into the scratch folder, where the log test places its log file. As a
    // member it takes effect before SetUp() runs.
    ScopedEnv home{"HOME", scratch.Path().c_str()};
};

} // namespace

TEST_F(MainMenu, EveryItemIsTranslatedFromTheMainMenuTable)
{
    QStringList titles;
    for (QAction* item : window.menuBar()->findChildren<QAction*>()) {
        // Separators and the entries that merely open a submenu are left out, so only items that
        // act are checked and counted.
        if (item->isSeparator() || item->menu())
            continue;
        // The table's keys begin with this prefix, so a title that still has it is a key without a
        // translation.
        EXPECT_FALSE(item->text().startsWith("MainMenu_")) << item->text().toStdString();
        titles << item->text();
    }
    QStringList menus;
    for (QAction* top : window.menuBar()->actions())
        menus << top->text();
    // The ampersands mark the access keys. The order matters to the access key test as well, which
    // takes the File menu by its index.
    EXPECT_EQ(menus, QStringList({"&Corvanti", "&File", "&Edit", "&View", "&Window", "&Help"}));
    EXPECT_EQ(Item("saveLogs")->text(), Localizer::localizedStringForKey("MainMenu_File_SaveLogs", "MainMenu"));
    EXPECT_EQ(Item("showNodeId")->text(), Localizer::localizedStringForKey("MainMenu_View_ShowComputerIds", "MainMenu"));
    // The exact count makes an added or lost item show up here.
    EXPECT_EQ(titles.size(), 21);
}

TEST_F(MainMenu, TheWindowGetsItsMinimumSizeAndKeepsItsFrameAtTheStop)
{
    EXPECT_EQ(window.minimumSize(), MainWindowGeometry::kMinimumSize);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The size is 450 by 600 and the position is relative to the available screen, so a panel at
    // the top or left does not move the window away from it.
    const QRect moved(screen.x() + 10, screen.y() + 20, 450, 600);
    window.setGeometry(moved);
    // Called directly, since a real quit would end the test program; this is the step that stores
    // the frame.
    app.applicationWillTerminate();
    EXPECT_EQ(defaults.valueForKey("mainWindowFrame").toRect(), moved);
}

TEST_F(MainMenu, AltAndAnAccessKeyOpensItsMenu)
{
    window.show();
    window.activateWindow();
    // Key events work on the active window, so the test cannot go on before the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Index 1 is "&File", whose access key is the F sent below.
    QMenu* file = window.menuBar()->actions().at(1)->menu();
    ASSERT_FALSE(file->isVisible());
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, 5000));
    file->hide();
}

TEST_F(MainMenu, AccountAndLogOutWhileLoggedInPreferencesOnceStarted)
{
    // Items that must stay enabled in each state the test passes through: before the login, and
    // after the start and the logout.
    const char* const others[] = {"about", "uninstall", "terminate", "saveLogs", "performClose", "copy", "showTraffic", "openHelp"};
    EXPECT_FALSE(Enabled("openAccount"));
    EXPECT_FALSE(Enabled("logOut"));
    EXPECT_FALSE(Enabled("showPreferences"));
    for (const char* name : others)
        EXPECT_TRUE(Enabled(name)) << name;

    model.logIn();
    EXPECT_TRUE(Item("openAccount")->isEnabled()) << "follows the login without a menu being opened";
    EXPECT_TRUE(Item("logOut")->isEnabled());
    // The login alone is not enough for Preferences; they depend on the start further down.
    EXPECT_FALSE(Enabled("showPreferences"));

    app.startCorvanti();
    EXPECT_TRUE(Item("showPreferences")->isEnabled()) << "follows the start without a menu being opened";
    model.logOut();
    EXPECT_FALSE(Item("openAccount")->isEnabled());
    EXPECT_FALSE(Item("logOut")->isEnabled());
    for (const char* name : others)
        EXPECT_TRUE(Enabled(name)) << name;
    // Stops what startCorvanti() started while the app and the library are still alive.
    bridge.stop();
}

// Each opening reads the settings once, with a short wait; the menu item on an open window
// brings it to the front and keeps what the user is typing.
TEST_F(MainMenu, PreferencesReadTheSettingsOncePerOpening)
{
    // The stored host differs from the text typed later, so the field's content tells whether the
    // settings were read again.
    library.proxySettings = QJsonObject{{"proxy_settings", QJsonObject{{"proxy_host", "read.test"}}}};
    library.defaultParameters = QJsonObject();
    app.showPreferences();
    // Preferences need the bridge for their values, so a request before its start makes no window
    // at all.
    EXPECT_FALSE(app.preferencesController) << "not before the bridge is started";

    bridge.startWithDelegate(&app);
    app.showPreferences();
    ASSERT_TRUE(app.preferencesController);
    CVPreferencesWC* first = app.preferencesController;
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(library.count("CV_GetProxySettings"), 1);
    first->proxyPane->addressTextField->setText("typing.test");
    // The window is still open here, so the call must neither read again nor overwrite
    // "typing.test".
    app.showPreferences();
    EXPECT_EQ(app.preferencesController, first);
    EXPECT_EQ(library.count("CV_GetProxySettings"), 1);
    EXPECT_EQ(first->proxyPane->addressTextField->text(), "typing.test");

    first->close();
    // Closing only hides the window: the same object is shown again, now with freshly read
    // settings, and the unsaved text is gone.
    app.showPreferences();
    EXPECT_EQ(library.count("CV_GetProxySettings"), 2);
    EXPECT_EQ(first->proxyPane->addressTextField->text(), "read.test");
    // Each read's wait is passed on to the library, so the limits are checked there for both
    // openings.
    for (const int wait : library.proxyReadWaits) {
        EXPECT_GE(wait, 1) << "below 1 the library waits 10 s";
        EXPECT_LE(wait, 100);
    }
    first->close();
    bridge.stop();
}

TEST_F(MainMenu, ViewSwitchesSetTheUserDefaults)
{
    // Registered values are only fallbacks, and the menu's check marks must follow them without
    // any value having been set.
    defaults.registerDefaults({{"showTraffic", true}, {"showNodeId", false}});
    EXPECT_TRUE(Item("showTraffic")->isChecked());
    EXPECT_FALSE(Item("showNodeId")->isChecked());
    // Connected before the first trigger, so that both changes are caught, in the order in which
    // they are made.
    QSignalSpy announced(&DisplaySwitches::instance(), &DisplaySwitches::switchChanged);

    Item("showTraffic")->trigger();
    Item("showNodeId")->trigger();

    EXPECT_FALSE(defaults.boolForKey("showTraffic"));
    EXPECT_TRUE(defaults.boolForKey("showNodeId"));
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[0][0].toString(), "showTraffic");
    EXPECT_EQ(announced[1][0].toString(), "showNodeId");
    // A change made elsewhere shows in the menu.
    defaults.setValue("showTraffic", true);
    EXPECT_TRUE(Item("showTraffic")->isChecked());
}

TEST_F(MainMenu, HelpAndAccountOpenTheirPages)
{
    OpenedUrls opened;
    model.setEmail("ann@example.com");
    Item("openAccount")->trigger();
    // The item is disabled while logged out, and triggering a disabled action does nothing.
    EXPECT_TRUE(opened.urls().isEmpty()) << "not while logged out";
    model.logIn();
    Item("openAccount")->trigger();
    Item("openHelp")->trigger();
    ASSERT_EQ(opened.urls().size(), 2);
    // The at sign is percent-encoded as %40 in the query; only the end is compared, so the site's
    // host can vary.
    EXPECT_TRUE(opened.urls()[0].endsWith("/account/mac?email=ann%40example.com"));
    EXPECT_TRUE(opened.urls()[1].endsWith("/user-guides/corvanti-mac.html"));
}

// The offscreen platform has no browser: the desktop refuses every address, as a desktop
// without a browser does.
TEST_F(MainMenu, APageThatCannotBeOpenedIsNamedOnThePageShown)
{
    app.setupPages();
    CVPageController* page = app.activateSplash();
    ASSERT_NE(page, nullptr);
    SpdlogCapture log;
    // No OpenedUrls object exists in this test, so the address really goes to the desktop and is
    // refused.
    Item("openHelp")->trigger();
    const QString address = WebSiteSettings::UserGuideURL() + "/user-guides/corvanti-mac.html";
    EXPECT_EQ(page->notification()->text(), Localizer::localizedStringForKey("open-url-failed-error").replace("{url}", address));
    EXPECT_TRUE(page->notification()->text().contains(address));
    // The full line with its level is counted, which also shows that the failure is logged once
    // and not repeated.
    EXPECT_EQ(log.count("error|cannot open " + address.toStdString()), 1u);
}

TEST_F(MainMenu, LogOutNeedsTheLocalComputer)
{
    // Logged in, but the model has no local node yet, so there is no computer id to send to the
    // library.
    model.logIn();
    app.logOut();
    EXPECT_EQ(library.count("CV_LogoutComputerAsync"), 0);

    model.setLocalNode(model.addNodeWithId("node-7"));
    app.setupPages();
    app.logOut();
    // The library call is not made before logOut() returns, so the test waits for it while events
    // are processed.
    QTRY_COMPARE_WITH_TIMEOUT(library.count("CV_LogoutComputerAsync"), 1, 5000);
    // The recorded call carries the id after the colon, which proves that the local node's id was
    // sent.
    EXPECT_EQ(library.calls.last(), "CV_LogoutComputerAsync:node-7");
}

TEST_F(MainMenu, SavedLogsGoToTheChosenFileAndItsFolderIsShown)
{
    app.setupPages();
    CVPageController* page = app.activateSplash();
    ASSERT_NE(page, nullptr);
    // A fixed clock makes the proposed name predictable: it becomes "Corvanti logs at 2024-03-05
    // 14-07-09.zip".
    app.setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    QStringList proposed;
    const QString chosen = QString::fromStdString(scratch / "saved/logs.zip");
    QDir().mkpath(QString::fromStdString(scratch / "saved"));
    // Takes the place of the save dialog: it notes the name offered and answers with the path to
    // write to.
    app.setSaveLogsChooser([&](const QString& name) {
        proposed << name;
        return chosen;
    });
    const QString saved = Localizer::localizedStringForKey("logs-saved").replace("{path}", isolatedText(chosen));

    // (The empty archive is SavedLogs' test: the system's log folder is the machine's.)
    QDir().mkpath(QString::fromStdString(scratch / ".local/state/corvanti"));
    // Gives the archive something to hold: this is the log folder below the home folder that the
    // fixture has set.
    ASSERT_TRUE(ScratchFolder::WriteFile(scratch / ".local/state/corvanti/corvanti.log", "a line\n"));
    {
        // Without a session bus (as in the tests) no file manager can show the file: its folder opens.
        OpenedUrls opened;
        // Addresses are recorded only while the object above lives; the block ends its life, so
        // the next save meets the real desktop.
        Item("saveLogs")->trigger();
        EXPECT_TRUE(QFile::exists(chosen));
        EXPECT_EQ(opened.urls(), QStringList({QUrl::fromLocalFile(QString::fromStdString(scratch / "saved")).toString()}));
        EXPECT_EQ(proposed.size(), 1);
        // The single quotes keep the words and the ".zip" from being read as date fields.
        EXPECT_EQ(proposed.first(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).toLocalTime().toString("'Corvanti logs at 'yyyy-MM-dd HH-mm-ss'.zip'"));
        EXPECT_EQ(page->notification()->text().toStdString(), saved.toStdString());
    }

    // The desktop opens no folder either (the offscreen platform opens nothing): the notice
    // says the logs were saved, where, and names the folder as a folder.
    Item("saveLogs")->trigger();
    EXPECT_EQ(page->notification()->text().toStdString(),
              Localizer::localizedStringForKey("logs-saved-folder-not-shown")
                  .replace("{path}", isolatedText(chosen))
                  .replace("{folder}", isolatedText(QString::fromStdString(scratch / "saved")))
                  .toStdString());
    EXPECT_FALSE(page->notification()->text().contains("web page"));

    // Cancelled: nothing happens.
    QFile::remove(chosen);
    app.setSaveLogsChooser([](const QString&) { return QString(); });
    Item("saveLogs")->trigger();
    // The archive of the earlier saves was removed just before, so a file here could only come
    // from the cancelled save.
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(MainMenu, UninstallAsksThenRunsThePrivilegedPart)
{
    int runs = 0;
    AppDelegate::UninstallResult outcome;
    // The lambda holds both variables by reference, so changing outcome below changes what the
    // next run returns.
    app.setUninstallRunner([&] {
        ++runs;
        return outcome;
    });
    CVAlert::Script alerts;
    SpdlogCapture log;

    // Answers are set before the trigger, because the alert is answered during it. The second
    // button is "No", as the button list below shows.
    alerts.setNextAnswer(CVAlert::SecondButtonReturn);
    Item("uninstall")->trigger();
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown()[0].title, Localizer::localizedStringForKey("uninstall-title"));
    EXPECT_EQ(alerts.shown()[0].buttons, QStringList({Localizer::localizedStringForKey("Yes"), Localizer::localizedStringForKey("No")}));

    // Every failure says so in an alert of its own after its log line; the program stays open.
    const struct
    {
        AppDelegate::UninstallResult::Failure failure;
        const char* line;
        const char* alertText;
    } failures[] = {
        {AppDelegate::UninstallResult::Failure::AuthorizationCreate, "error|uninstall: AuthorizationCreate failed with -60005", "uninstall-failed-authorization"},
        {AppDelegate::UninstallResult::Failure::AuthorizationCopyRights, "error|uninstall: AuthorizationCopyRights failed with -60005", "uninstall-failed-authorization"},
        {AppDelegate::UninstallResult::Failure::UninstallScript, "error|Failed to run uninstall script", "uninstall-failed"},
        {AppDelegate::UninstallResult::Failure::RemoveApplication, "error|Failed to move application to trash", "uninstall-failed"},
    };
    for (const auto& f : failures) {
        // Only the two authorization lines contain the code; the other failures get the same
        // number and must leave it out of their log line.
        outcome = {f.failure, -60005};
        alerts.setNextAnswer(CVAlert::FirstButtonReturn);
        const qsizetype before = alerts.shown().size();
        Item("uninstall")->trigger();
        EXPECT_EQ(log.count(f.line), 1u) << f.line;
        // Each round adds two alerts, the question answered with "Yes" and then the failure.
        ASSERT_EQ(alerts.shown().size(), before + 2) << f.line;
        const CVAlert::Shown failed = alerts.shown().last();
        EXPECT_EQ(failed.title, Localizer::localizedStringForKey("uninstall-title"));
        EXPECT_EQ(failed.text, Localizer::localizedStringForKey(f.alertText)) << f.line;
        EXPECT_EQ(failed.style, CVAlert::Style::Critical);
    }
    // One run for each of the four failures; the question answered with "No" added none.
    EXPECT_EQ(runs, 4);
    // Lets a queued alert appear, if there were one, before the total is taken: 1 declined
    // question plus 4 times 2 makes 9.
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.shown().size(), 9) << "no done alert after a failure";

    // A default result stands for success, so this run must end in the done alert.
    outcome = {};
    alerts.setNextAnswer(CVAlert::FirstButtonReturn);
    Item("uninstall")->trigger();
    EXPECT_EQ(runs, 5);
    // The question and the done alert bring the total from 9 to 11, so the done alert has index
    // 10. It comes later through the event loop, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), 11, 5000);
    EXPECT_EQ(alerts.shown()[10].text, Localizer::localizedStringForKey("uninstall-done"));
    EXPECT_EQ(alerts.shown()[10].style, CVAlert::Style::Informational);
}

TEST_F(MainMenu, AboutShowsTheVersionsAndCopiesThem)
{
    Item("about")->trigger();
    ASSERT_TRUE(app.aboutController);
    CVAboutWC* about = app.aboutController;
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About Corvanti") << "the menu item's access key is no part of the title";
    const QString appLine = Localizer::localizedStringForKey("about-version") + " 2.0 (1)";
    EXPECT_EQ(about->versionTextField->text(), appLine);
    EXPECT_EQ(about->copyrightTextField->text(), Localizer::localizedStringForKey("about-(c)"));

    model.setServerVersion("5.4.1");
    // The open window follows the model: the second line appears without the item being triggered
    // again.
    EXPECT_EQ(about->versionTextField->text(), appLine + "\nServer version 5.4.1");
    // Other text goes on the clipboard first, so that the match below can only come from copy().
    QApplication::clipboard()->setText("something else");
    about->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), appLine + "\nServer version 5.4.1");

    // The server's version comes from the service: markup in it is shown as typed.
    model.setServerVersion("<a href=\"https://x.test\">5</a>");
    // With Qt's automatic text format a label would render such a string as a link; plain text
    // shows the tags as characters.
    EXPECT_EQ(about->versionTextField->textFormat(), Qt::PlainText);
    EXPECT_EQ(about->copyrightTextField->textFormat(), Qt::PlainText);
    model.setServerVersion("");
    EXPECT_EQ(about->versionTextField->text(), appLine);
    Item("about")->trigger();
    // The same object is shown again, so a pointer to it stays usable after the window is closed.
    EXPECT_EQ(app.aboutController, about) << "made once";
    about->close();
}

TEST_F(MainMenu, EscapeAndControlWCloseTheAboutWindow)
{
    // The window is opened again in each round, since the key of the round before has closed it.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        Item("about")->trigger();
        CVAboutWC* about = app.aboutController;
        ASSERT_TRUE(about);
        ASSERT_TRUE(QTest::qWaitForWindowActive(about));
        QTest::keyClick(about, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(about->isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}


// Quit and Preferences answer their keys from the secondary windows as from the main window.
TEST_F(MainMenu, QuitAndPreferencesKeysWorkWhileASecondaryWindowHasTheFocus)
{
    EXPECT_EQ(Item("terminate")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(Item("showPreferences")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Enables the Preferences item; the shortcut of a disabled action does not trigger it.
    app.startCorvanti();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    app.showPreferences();
    app.about();
    const struct
    {
        // The window pointers are read when the table is built, so both windows must have been
        // created above.
        const char* window;
        QWidget* shown;
    } windows[] = {{"Preferences", app.preferencesController}, {"About", app.aboutController}};
    const struct
    {
        Qt::Key key;
        const char* item;
    } keys[] = {{Qt::Key_Q, "terminate"}, {Qt::Key_Comma, "showPreferences"}};
    for (const auto& w : windows) {
        for (const auto& k : keys) {
            ASSERT_TRUE(w.shown);
            // Shown anew for each key, so that a round does not depend on what the key before it
            // did to the windows.
            w.shown->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.shown)) << w.window;
            // The offscreen platform activates no window itself: done here as a window manager does.
            QApplication::setActiveWindow(w.shown);
            ASSERT_EQ(QApplication::activeWindow(), w.shown) << w.window;
            // A window without a focused child gets the key itself.
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : w.shown;
            // Makes sure that the key goes into the secondary window; sent to the main window, the
            // test would pass without proving anything.
            ASSERT_EQ(focused->window(), w.shown) << w.window;
            QSignalSpy triggered(Item(k.item), &QAction::triggered);
            QTest::keyClick(focused, k.key, Qt::ControlModifier);
            // Exactly one: two actions claiming the same key in one context would make it
            // ambiguous and give none, and a key handled twice would give two.
            EXPECT_EQ(triggered.size(), 1) << w.window << " " << k.item;
        }
    }
    app.preferencesController->close();
    app.aboutController->close();
    bridge.stop();
}

// The About window opens over the main window, as Preferences does, wholly on screen.
TEST_F(MainMenu, TheAboutWindowOpensOverTheMainWindow)
{
    // Wider and taller than the About window.
    const QRect screen = ShowMainWindowAwayFromTheMiddle();
    // The helper can only record a failure, so the test stops here if the main window is not where
    // it has to be.
    ASSERT_FALSE(HasFailure());
    Item("about")->trigger();
    CVAboutWC* about = app.aboutController;
    ASSERT_TRUE(about);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    const QRect main = window.frameGeometry();
    const QRect shown = about->frameGeometry();
    EXPECT_TRUE(screen.contains(shown)) << "on screen";
    // Centring can be judged only if About fits inside the main window; a larger one might be
    // moved to stay on screen.
    ASSERT_LT(shown.width(), main.width());
    ASSERT_LT(shown.height(), main.height());
    // Centres are whole pixels, so odd and even sizes can differ by one.
    EXPECT_NEAR(shown.center().x(), main.center().x(), 1) << "centred over the main window";
    EXPECT_NEAR(shown.center().y(), main.center().y(), 1);
    about->close();
}

// Preferences opened by their key from the About window open over the main window, in front,
// and leave About in sight beside them (both centred, they would hide it); and the other way
// round.
TEST_F(MainMenu, PreferencesOpenedFromAboutLeaveItInSight)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Nearly as tall as the screen, so that both windows have room above one another within the
    // main window's frame.
    window.setGeometry(screen.x() + 40, screen.y(), 520, screen.height() - 20);
    app.startCorvanti();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Item("about")->trigger();
    CVAboutWC* about = app.aboutController;
    ASSERT_TRUE(about);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    QApplication::setActiveWindow(about);
    // Sent to About rather than to the main window, which is the path by which a user gets here.
    QTest::keyClick(about, Qt::Key_Comma, Qt::ControlModifier);
    CVPreferencesWC* preferences = app.preferencesController;
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences));
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), preferences) << "in front";
    const QRect main = window.frameGeometry();
    // Reads both frames anew at each call, because opening one window may move the other. The
    // rules are the same for either order of opening.
    const auto expectApart = [&](const char* what) {
        const QRect aboutFrame = about->frameGeometry();
        const QRect preferencesFrame = preferences->frameGeometry();
        EXPECT_FALSE(aboutFrame.intersects(preferencesFrame))
            << what << ": About at " << aboutFrame.y() << "-" << aboutFrame.bottom() << ", Preferences at "
            << preferencesFrame.y() << "-" << preferencesFrame.bottom();
        EXPECT_TRUE(screen.contains(aboutFrame)) << what;
        EXPECT_TRUE(screen.contains(preferencesFrame)) << what;
        EXPECT_TRUE(main.contains(aboutFrame) && main.contains(preferencesFrame)) << what << ": over the main window";
    };
    expectApart("Preferences opened");
    // Both are centred sideways, so the gap between them has to be a vertical one.
    EXPECT_NEAR(about->frameGeometry().center().x(), main.center().x(), 1);
    EXPECT_NEAR(preferences->frameGeometry().center().x(), main.center().x(), 1);

    about->close();
    // The reverse order: Preferences stay open while About is shown again and has to find its
    // place beside them.
    Item("about")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    expectApart("About opened again");
    preferences->close();
    about->close();
    bridge.stop();
}

// Alerts open over the main window too, wholly on screen, not at the screen's middle: the
// invite's (one's own address, one invited already, an account unknown to the service) and the
// question before a shared device is given up.
TEST_F(MainMenu, AlertsOpenOverTheMainWindow)
{
    const QRect screen = ShowMainWindowAwayFromTheMiddle();
    ASSERT_FALSE(HasFailure());
    model.logIn();
    // Gives the model a computer of another account with one device whose invite is accepted, the
    // state in which giving the device up asks a question first.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x",
        "devices": [{"id_device": "s", "usb_info": {}, "status": "online", "invites": [{"id_invite": "7", "status": "accepted"}]}]})"));
    const NodePtr lab = model.findNodeWithId("3");
    ASSERT_TRUE(lab);
    const DevicePtr shared = lab->deviceWithId("s");
    // A check on the test data: without an accepted invite the last case below would not be the
    // one it is meant to be.
    ASSERT_TRUE(shared && shared->incomingInviteAccepted());
    const struct
    {
        const char* what;
        std::function<void()> run;
    } alerts[] = {
        {"own address", [] { CVAlert::runInviteAlert_cantInviteSelf(); }},
        {"invited already", [] { CVAlert::runInviteAlreadyAddedAlert_user("bo@x.org", false); }},
        {"unknown account", [] { CVAlert::runInviteAlert_unknownUser("nobody@x.org"); }},
        {"stop using the device", [&shared] { shared->declineInvite(std::nullopt); }},
    };
    for (const auto& alert : alerts) {
        QRect shown;
        // Set up before the alert runs, because the alert blocks until it is answered. The frame
        // is taken before reject(), as the box closes with it.
        WhenShown<QMessageBox> answer([&shown](QMessageBox* box) {
            shown = box->frameGeometry();
            box->reject();
        });
        alert.run();
        // Taken again in each round, so that the comparison uses the main window's present place.
        const QRect main = window.frameGeometry();
        // The rectangle stays empty if no message box came up, so this tells a missing alert from
        // a misplaced one.
        ASSERT_FALSE(shown.isEmpty()) << alert.what;
        EXPECT_TRUE(screen.contains(shown)) << alert.what << ": on screen";
        EXPECT_NEAR(shown.center().x(), main.center().x(), 1) << alert.what << ": centred over the main window";
        EXPECT_NEAR(shown.center().y(), main.center().y(), 1) << alert.what;
    }
}
