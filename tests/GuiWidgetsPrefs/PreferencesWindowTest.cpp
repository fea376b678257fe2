/*
 * A preferences window is driven here as a user would, through toolbar items, keys and close
 * requests, over a bridge to a library whose answers a test sets in `library`. Showing the window
 * makes both panes read their settings; closing it writes the edited proxy settings, unless the
 * port is unfit. What reached the library is then read from its recorded calls. Tests that show
 * the window again and go on to edit call setupUI() after showWindow(), to start from the
 * library's settings.
 */
#include "SettingsLibrary.h"

#include "BridgeTestSupport.h"

#include "bridge/CorvantiDll.h"
#include "text/Localizer.h"
#include "prefs-window/CVConnectionPrefsPane.h"
#include "prefs-window/CVPreferencesWC.h"
#include "prefs-window/CVProxyPrefsPane.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class PreferencesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The proxy is on but no port is given, so the port field starts empty.
        library.defaultParameters = QJsonObject{{"compress", "bestspeed"}, {"reconnect", "true"}};
        library.proxySettings = QJsonObject{{"proxy_settings", QJsonObject{{"enabled", "true"}, {"proxy_host", "p.test"}}}};
    }

    QAction* ToolbarItem(const char* identifier) const { return window.findChild<QAction*>(identifier); }
    // The title bar's close button, as the window system sends it.
    void CloseFromTitleBar()
    {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        // Sent to the window handle, where the window system delivers it. QWidget::close() would
        // be the program's own close, which an invalid port does not stop. The handle exists once
        // the window has been shown.
        QCoreApplication::sendEvent(window.windowHandle(), &close);
    }
    QWidget* Content() const { return window.findChild<QWidget*>("contentView"); }

    // The window gets a pointer to the bridge, so the bridge is declared before it and destroyed
    // after it; the library outlasts both.
    SettingsLibrary library;
    CorvantiDll bridge{SettingsLibrary::api()};
    CVPreferencesWC window{&bridge};
};

} // namespace

TEST_F(PreferencesWindow, ShowsTheConnectionPaneFirstWithBothPanesLoaded)
{
    EXPECT_FALSE(window.isWindowLoaded());
    EXPECT_EQ(library.calls.size(), 0) << "nothing is read before the window is shown";
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.panesIdentifiers(), QStringList({"connection", "proxy"}));
    EXPECT_EQ(window.currentPaneIdentifier(), QString("connection"));
    EXPECT_EQ(window.windowTitle(), Localizer::localizedStringForKey("prefs-general"));
    EXPECT_TRUE(window.connectionPane->isVisible());
    EXPECT_FALSE(window.proxyPane->isVisible());
    EXPECT_TRUE(ToolbarItem("connection")->isChecked());
    // One read for each pane, the hidden proxy pane included, in this order; a further read at
    // opening would fail here.
    EXPECT_EQ(library.calls, QStringList({"CV_GetDefaultConnectParameters", "CV_GetProxySettings"}));
    EXPECT_TRUE(window.connectionPane->autoreconnectCheckbox->isChecked());
    EXPECT_EQ(window.proxyPane->addressTextField->text(), "p.test");
}

TEST_F(PreferencesWindow, SwitchingPanesResizesWithTheTopEdgeInPlace)
{
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();

    ToolbarItem("proxy")->trigger();
    EXPECT_EQ(window.windowTitle(), Localizer::localizedStringForKey("prefs-proxy"));
    // The resize is animated and starts inside trigger(), so it can be seen before the event loop
    // runs.
    EXPECT_TRUE(window.isResizing());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isResizing() && window.proxyPane->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Content()->height() == window.proxyPane->height(), 10000);

    const QRect after = window.geometry();
    EXPECT_EQ(after.top(), before.top());
    EXPECT_EQ(after.left(), before.left());
    // With panes of equal height there would be nothing to resize, and the checks of the top edge
    // would prove nothing.
    EXPECT_NE(after.height(), before.height()) << "the panes differ in height";
    EXPECT_EQ(window.proxyPane->geometry().top(), 0);
    EXPECT_FALSE(window.connectionPane->isVisible());

    // And back: the top edge still stays.
    ToolbarItem("connection")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isResizing() && window.connectionPane->isVisible(), 10000);
    EXPECT_EQ(window.geometry().top(), before.top());
    EXPECT_EQ(window.geometry().height(), before.height());
}

TEST_F(PreferencesWindow, ANarrowPaneIsCentredInTheMinimumWidth)
{
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 200 more than the pane's width leaves 100 on either side, which is the left offset expected
    // below.
    const int wide = window.connectionPane->width() + 200;
    window.setMinimumWidth(wide);

    // No event loop runs between the two triggers, so the second switch overtakes the first while
    // its resize is still under way.
    ToolbarItem("proxy")->trigger();
    ToolbarItem("connection")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isResizing() && window.connectionPane->isVisible(), 10000);

    EXPECT_EQ(window.geometry().width(), wide);
    EXPECT_EQ(window.connectionPane->geometry().left(), 100);
    EXPECT_FALSE(window.proxyPane->isVisible()) << "the pane of an overtaken switch is never placed";
}

TEST_F(PreferencesWindow, ClosingSavesTheProxyPaneAndAlwaysCloses)
{
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The port is empty although the proxy is on, but it was read that way: an edit of the address
    // alone is still saved.
    window.proxyPane->addressTextField->setText("typed.test");
    EXPECT_TRUE(window.close());
    ASSERT_EQ(library.savedProxySettings().size(), 1);
    EXPECT_TRUE(library.savedProxySettings()[0].contains(R"("proxy_host":"typed.test")"));

    library.acceptsProxySettings = false;
    window.showWindow();
    window.setupUI();
    window.proxyPane->addressTextField->setText("refused.test");
    EXPECT_TRUE(window.close()) << "also when the library refuses the settings";
    EXPECT_FALSE(window.isVisible());
    // The refused save counts as well: the list holds what was handed over, not what was accepted.
    EXPECT_EQ(library.savedProxySettings().size(), 2);
}

// A service that has not reported its proxy settings (silent, or answering with an error): the
// window is usable at once, its proxy pane waits disabled, and closing writes nothing.
TEST_F(PreferencesWindow, UnknownProxySettingsLeaveTheWindowUsableAndAreNotWritten)
{
    library.proxySettings.reset();
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // An empty list would let the loop below pass without having checked anything.
    ASSERT_FALSE(library.proxyReadWaits.isEmpty());
    for (const int wait : library.proxyReadWaits) {
        EXPECT_GE(wait, 1) << "below 1 the library waits 10 s";
        EXPECT_LE(wait, 100);
    }
    EXPECT_TRUE(window.connectionPane->autoreconnectCheckbox->isEnabled());
    EXPECT_FALSE(window.proxyPane->proxyCheckbox->isEnabled());
    EXPECT_FALSE(window.proxyPane->addressTextField->isEnabled());
    EXPECT_TRUE(window.close());
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0);
}

TEST_F(PreferencesWindow, EscapeAndControlWClose)
{
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The key goes to a control inside a pane, so closing has to work from there and not just
        // on the window itself.
        QTest::keyClick(window.connectionPane->autoreconnectCheckbox, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window.isVisible()) << QKeySequence(keys).toString().toStdString();
    }
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0);
}

// A port that cannot be saved: every way the user closes the window keeps it open, on the proxy
// pane with the port's message and the keyboard in the port field, and writes nothing; once the
// port is right, closing saves the edits.
TEST_F(PreferencesWindow, AnInvalidPortKeepsTheWindowOpenWithItsMessage)
{
    // The keys go to whatever has the focus when the function is called: the checkbox of the
    // connection pane at the first try, the port field at the second.
    const struct
    {
        const char* way;
        std::function<void()> close;
    } ways[] = {
        {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"Ctrl+W", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier); }},
        {"close button", [this] { CloseFromTitleBar(); }},
    };
    // Without animation a switch is complete when trigger() returns, so visibility can be checked
    // right after it.
    window.setResizeAnimationDuration(0);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        window.showWindow();
        // Reads the library again, which still hands out p.test after an earlier round's save; so
        // each round ends up with p.test.edited.
        window.setupUI();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ToolbarItem("proxy")->trigger();
        CVProxyPrefsPane* proxy = window.proxyPane;
        ASSERT_TRUE(proxy->isVisible());
        QTest::keyClicks(proxy->addressTextField, ".edited");
        QTest::keyClicks(proxy->portTextField, "80a");
        // Away from the proxy pane, so that closing has to bring it back.
        ToolbarItem("connection")->trigger();
        ASSERT_FALSE(proxy->isVisible());
        window.connectionPane->autoreconnectCheckbox->setFocus();

        way.close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(proxy->isVisible());
        EXPECT_EQ(window.currentPaneIdentifier(), QString("proxy"));
        EXPECT_TRUE(proxy->portErrorLabel->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), proxy->portTextField);
        EXPECT_EQ(proxy->addressTextField->text(), "p.test.edited") << "the edits stay";
        EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0);

        proxy->portTextField->setText("8080");
        way.close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(library.savedProxySettings().size(), 1);
        EXPECT_TRUE(library.savedProxySettings()[0].contains(R"("proxy_host":"p.test.edited")"));
        EXPECT_TRUE(library.savedProxySettings()[0].contains(R"("proxy_port":"8080")"));
        // The saves are counted from the recorded calls, so the next round has to begin with an
        // empty list.
        library.calls.clear();
    }
}

// The program's own closes, quitting among them, are never refused: the port is left unsaved.
TEST_F(PreferencesWindow, QuittingClosesTheWindowAlsoWithAnInvalidPort)
{
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.proxyPane->portTextField->setText("80a");
    // Unlike the three ways of the test above, this does not stop at the port: the window goes and
    // 80a is dropped without a write.
    QApplication::closeAllWindows();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0);
}
