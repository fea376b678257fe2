/*
 * Checks the rules that pick the page to show, with every input passed in, the current time
 * included, so no window, service or real clock is needed. showOfflinePage and
 * awaitingServerStatus turn points in time into flags, and pageAfterSplash takes flags of the same
 * names in its State and returns a page. nameOf shortens a controller's class name.
 */
#include "PageRouting.h"

#include <gtest/gtest.h>

using PageRouting::Page;

// The conditions have a fixed rank: no daemon, then upgrade, then login, then a logged-in server.
// The second row sets upgrade, login and logged-in together and still expects Upgrade.
TEST(PageRouting, PageAfterSplashFirstMatchingRowWins)
{
    struct Case
    {
        bool daemon, upgrade, loginRequested;
        // Three states: nullopt means that the status is not known, which is not the same as
        // false. While the status is awaited, nullopt keeps the splash and false goes to NoServer.
        std::optional<bool> serverLoggedIn;
        bool showOffline;
        Page expected;
        // The default lets the first rows leave this field out.
        bool awaitingServerStatus = false;
    } cases[] = {
        {false, true, true, true, false, Page::NoDaemon}, // no local service beats everything
        {true, true, true, true, false, Page::Upgrade},
        {true, false, true, true, false, Page::Login},
        {true, false, false, true, true, Page::Devices},
        {true, false, false, false, false, Page::Splash},       // logged in moments ago: wait
        {true, false, false, std::nullopt, false, Page::Splash},
        {true, false, false, std::nullopt, true, Page::NoServer},
        {true, false, false, false, true, Page::NoServer},
        // The link has just come up and the service has not yet said its status.
        {true, false, false, std::nullopt, true, Page::Splash, true},
        {true, false, false, false, true, Page::NoServer, true},
        {true, false, false, true, true, Page::Devices, true},
        {true, false, true, std::nullopt, true, Page::Login, true},
        {true, true, false, std::nullopt, true, Page::Upgrade, true},
        {false, false, false, std::nullopt, true, Page::NoDaemon, true},
    };
    for (const Case& c : cases) {
        PageRouting::State state;
        state.daemonConnected = c.daemon;
        state.upgradeRequired = c.upgrade;
        state.loginRequested = c.loginRequested;
        state.serverLoggedIn = c.serverLoggedIn;
        state.showOfflinePage = c.showOffline;
        state.awaitingServerStatus = c.awaitingServerStatus;
        EXPECT_EQ(PageRouting::pageAfterSplash(state), c.expected)
            << c.daemon << c.upgrade << c.loginRequested << c.serverLoggedIn.value_or(false) << c.showOffline
            << c.awaitingServerStatus;
    }
}

TEST(PageRouting, TheServiceStatusIsAwaitedForAWhileAfterTheLinkCameUp)
{
    const QDateTime linkUp = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const struct
    {
        std::optional<QDateTime> linkUpAt;
        qint64 msLater;
        bool awaiting;
    } cases[] = {
        {std::nullopt, 0, false},  // the service has spoken, or the link is down
        {linkUp, 0, true},
        {linkUp, PageRouting::kServerStatusWaitMs - 1, true},
        {linkUp, PageRouting::kServerStatusWaitMs, false},
        {linkUp, -1000, false},  // the clock was set back
    };
    // The wait includes its first moment and excludes its end: at kServerStatusWaitMs - 1 it still
    // holds, at kServerStatusWaitMs it is over. A negative age also ends it.
    for (const auto& c : cases)
        EXPECT_EQ(PageRouting::awaitingServerStatus(c.linkUpAt, linkUp.addMSecs(c.msLater)), c.awaiting) << c.msLater;
}

// The limit is exclusive: 30 seconds after the login the page is still held back, at 31 it shows.
// With false as the first argument it shows at once, whatever the login time.
TEST(PageRouting, OfflinePageAfterThirtySecondsOfLogin)
{
    const QDateTime login = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_TRUE(PageRouting::showOfflinePage(false, std::nullopt, login));
    EXPECT_TRUE(PageRouting::showOfflinePage(false, login, login));
    EXPECT_FALSE(PageRouting::showOfflinePage(true, std::nullopt, login));
    EXPECT_FALSE(PageRouting::showOfflinePage(true, login, login.addSecs(20)));
    EXPECT_FALSE(PageRouting::showOfflinePage(true, login, login.addSecs(30)));
    EXPECT_TRUE(PageRouting::showOfflinePage(true, login, login.addSecs(31)));
}

// The leading "CV" and the trailing "PageController" are dropped. A null name gives a printable
// text.
TEST(PageRouting, NameOfAController)
{
    EXPECT_EQ(PageRouting::nameOf("CVLoginPageController"), QString("Login"));
    EXPECT_EQ(PageRouting::nameOf("CVDaemonErrorPageController"), QString("DaemonError"));
    EXPECT_EQ(PageRouting::nameOf(nullptr), QString("(null)"));
}
