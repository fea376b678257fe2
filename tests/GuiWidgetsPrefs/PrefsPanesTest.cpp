/*
 * Both panes are tested here without their window: a test sets what the library holds, calls
 * setupUI() to fill the controls, changes them by clicks, keys or setText(), and compares the JSON
 * text that reaches the library. The connection pane saves at once on a user's click, while the
 * proxy pane keeps edits until save() or saveUI() and writes nothing when they match the last
 * reading. When the library refuses a save, the pane logs a warning and loads again what the
 * library holds. Proxy settings that could not be read are not written.
 */
#include "SettingsLibrary.h"

#include "BridgeTestSupport.h"
#include "JsonObjectFromText.h"

#include "bridge/CorvantiDll.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "prefs-window/CVConnectionPrefsPane.h"
#include "prefs-window/CVProxyPrefsPane.h"

#include <QAbstractButton>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A click on the button's indicator, which is where its hit area surely lies.
void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// Null when no row is checked. The tests compare the result by pointer with that of RowTitled().
QRadioButton* CheckedRow(QWidget* group)
{
    for (QRadioButton* row : group->findChildren<QRadioButton*>()) {
        if (row->isChecked())
            return row;
    }
    return nullptr;
}

// Looks a row up by its translated title, so the tests do not depend on the language; null when no
// row has it.
QRadioButton* RowTitled(QWidget* group, const char* key)
{
    for (QRadioButton* row : group->findChildren<QRadioButton*>()) {
        if (row->text() == Localizer::localizedStringForKey(QLatin1String(key)))
            return row;
    }
    return nullptr;
}

class PrefsPanes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The level is shared by the whole program, so the old one is kept for TearDown() to put
        // back, which GoogleTest calls even when an ASSERT in here fails.
        m_level = guiLogLevel.exchange(31);
        connection.setBridge(&bridge);
        proxy.setBridge(&bridge);
        ASSERT_TRUE(connection.dsPane());
        ASSERT_TRUE(proxy.dsPane());
        // Shown, so that clicks reach the controls.
        connection.show();
        proxy.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&connection));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&proxy));
    }
    void TearDown() override { guiLogLevel = m_level; }

    SettingsLibrary library;
    // Declared before the panes, which are given a pointer to it and so have to be destroyed
    // first.
    CorvantiDll bridge{SettingsLibrary::api()};
    CVConnectionPrefsPane connection;
    CVProxyPrefsPane proxy;
    int m_level = 0;
};

} // namespace

TEST_F(PrefsPanes, ConnectionParametersLoadAndSaveUnchanged)
{
    library.defaultParameters = JsonObjectFromText(R"({"compress": "zlib", "reconnect": "true"})");
    connection.setupUI();
    // zlib and bestsize share one row; saving writes the row's own value, so zlib comes back as
    // bestsize.
    EXPECT_EQ(CheckedRow(connection.compressionRadio), RowTitled(connection.compressionRadio, "prefs-compression-size"));
    EXPECT_TRUE(connection.autoreconnectCheckbox->isChecked());
    // Setting the controls from code must not count as a user's change, or a load would write back
    // what it just read.
    EXPECT_TRUE(library.savedDefaultParameters().isEmpty()) << "loading saves nothing";

    connection.save();
    EXPECT_EQ(library.savedDefaultParameters(), QStringList({R"({"compress":"bestsize","reconnect":"true"})"}));
}

TEST_F(PrefsPanes, TheUsersChangesSaveAtOnce)
{
    library.defaultParameters = JsonObjectFromText(R"({"compress": "no"})");
    connection.setupUI();
    EXPECT_EQ(CheckedRow(connection.compressionRadio), RowTitled(connection.compressionRadio, "prefs-compression-none"));
    EXPECT_FALSE(connection.autoreconnectCheckbox->isChecked());

    // A click writes both values. `reconnect` was absent from the reading and shows as off, so the
    // first save already carries it as false.
    Click(RowTitled(connection.compressionRadio, "prefs-compression-speed"));
    Click(connection.autoreconnectCheckbox);
    EXPECT_EQ(library.savedDefaultParameters(), QStringList({R"({"compress":"bestspeed","reconnect":"false"})",
                                                             R"({"compress":"bestspeed","reconnect":"true"})"}));
}

TEST_F(PrefsPanes, ARefusedConnectionSaveIsLoggedAndTheControlsReload)
{
    library.defaultParameters = JsonObjectFromText(R"({"compress": "lz4", "reconnect": "false"})");
    connection.setupUI();
    library.acceptsDefaultParameters = false;
    SpdlogCapture log;

    // The click ticks the box, the save is refused and the pane reads again, so the box goes back
    // to off.
    Click(connection.autoreconnectCheckbox);

    EXPECT_EQ(log.count("warning|'CVConnectionPrefsPane': save failed."), 1u);
    EXPECT_EQ(library.count("CV_GetDefaultConnectParameters"), 2);
    EXPECT_FALSE(connection.autoreconnectCheckbox->isChecked()) << "shows again what the library holds";
}

TEST_F(PrefsPanes, NoConnectionParametersLeaveTheSelectionAsItWas)
{
    library.defaultParameters = JsonObjectFromText(R"({"compress": "bestsize", "reconnect": "true"})");
    connection.setupUI();
    // From here the library has no parameters to give: the checkbox falls back to off, while the
    // compression row stays as loaded before. The checkbox remains usable, unlike the controls of
    // an unread proxy pane.
    library.defaultParameters.reset();
    connection.setupUI();
    EXPECT_EQ(CheckedRow(connection.compressionRadio), RowTitled(connection.compressionRadio, "prefs-compression-size"));
    EXPECT_FALSE(connection.autoreconnectCheckbox->isChecked());
    EXPECT_TRUE(connection.autoreconnectCheckbox->isEnabled());
}

TEST_F(PrefsPanes, ProxySettingsLoadAndSaveWithTheirType)
{
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "true", "proxy_host": "proxy.test",
        "proxy_port": "1080", "proxy_type": "none", "proxy_dns": "true"},
        "proxy_auth": {"enabled": "true", "proxy_user": "ann", "proxy_passwd": "s3cret"}})");
    proxy.setupUI();
    EXPECT_TRUE(proxy.proxyCheckbox->isChecked());
    EXPECT_EQ(proxy.addressTextField->text(), "proxy.test");
    EXPECT_EQ(proxy.portTextField->text(), "1080");
    EXPECT_EQ(CheckedRow(proxy.proxyTypeRadio), RowTitled(proxy.proxyTypeRadio, "prefs-http-proxy"));
    EXPECT_EQ(proxy.loginTextField->text(), "ann");
    EXPECT_EQ(proxy.passwordTextField->text(), "s3cret");

    ASSERT_TRUE(proxy.saveUI());
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0) << "nothing changed, nothing written";
    // Picking another row is a change, so the settings are sent whole: the credentials and
    // proxy_dns go along as read.
    Click(RowTitled(proxy.proxyTypeRadio, "prefs-socks5-proxy"));
    ASSERT_TRUE(proxy.saveUI());
    Click(RowTitled(proxy.proxyTypeRadio, "prefs-socks4-proxy"));
    ASSERT_TRUE(proxy.saveUI());
    const QStringList saved = library.savedProxySettings();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0], R"({"proxy_auth":{"enabled":"true","proxy_passwd":"s3cret","proxy_user":"ann"},)"
                        R"("proxy_settings":{"enabled":"true","proxy_dns":"true","proxy_host":"proxy.test","proxy_port":"1080","proxy_type":"socks5"}})");
    EXPECT_TRUE(saved[1].contains(R"("proxy_type":"socks4")"));
}

// What the pane does not show (the name resolution) and what the user left alone (a type the
// pane shows as HTTP) are written back as read.
TEST_F(PrefsPanes, OnlyWhatTheUserChangedIsWritten)
{
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "true", "proxy_host": "proxy.test",
        "proxy_port": "1080", "proxy_type": "none", "proxy_dns": "false"},
        "proxy_auth": {"enabled": "false", "proxy_user": "", "proxy_passwd": ""}})");
    proxy.setupUI();
    // One field changes, from 1080 to 3128. proxy_type stays none although the pane shows it as
    // the HTTP row, since the user did not touch the rows.
    proxy.portTextField->setText("3128");
    ASSERT_TRUE(proxy.saveUI());
    ASSERT_EQ(library.savedProxySettings().size(), 1);
    EXPECT_EQ(library.savedProxySettings()[0],
              R"({"proxy_auth":{"enabled":"false","proxy_passwd":"","proxy_user":""},)"
              R"("proxy_settings":{"enabled":"true","proxy_dns":"false","proxy_host":"proxy.test","proxy_port":"3128","proxy_type":"none"}})");
    // Saved is the new reading: saving again writes nothing.
    ASSERT_TRUE(proxy.saveUI());
    EXPECT_EQ(library.savedProxySettings().size(), 1);
}

TEST_F(PrefsPanes, ThePortTakesOneTo65535)
{
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "true", "proxy_host": "h", "proxy_port": "8080"}})");
    proxy.setupUI();
    EXPECT_TRUE(proxy.portErrorLabel->isHidden());
    // With the proxy on, a port has to be a whole number from 1 to 65535, without letters or a
    // leading blank; an empty field is refused as well.
    const struct
    {
        const char* port;
        bool accepted;
    } cases[] = {{"1", true}, {"65535", true}, {"3128", true}, {"0", false}, {"65536", false}, {"99999", false},
                 {"80a", false}, {" 80", false}, {"-1", false}, {"", false}, {"123456", false}};
    for (const auto& c : cases) {
        library.calls.clear();
        // The reload puts 8080 back and makes it the reading again, so every accepted port in the
        // table is a change and produces exactly one save.
        proxy.setupUI();
        proxy.portTextField->setText(QString::fromLatin1(c.port));
        EXPECT_EQ(proxy.portErrorLabel->isHidden(), c.accepted) << c.port;
        proxy.save();
        EXPECT_EQ(library.savedProxySettings().size(), c.accepted ? 1 : 0) << c.port;
    }
    EXPECT_EQ(proxy.portErrorLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(proxy.portErrorLabel->text(), Localizer::localizedStringForKey("prefs-proxy-port-invalid"));
    // Without a proxy an empty port is fine.
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "false", "proxy_port": "8080"}})");
    proxy.setupUI();
    proxy.portTextField->setText("");
    EXPECT_TRUE(proxy.portErrorLabel->isHidden());
}

// Ticking "On" before a port was typed shows no message yet; typing a wrong port does, and a
// close that stops at the port shows it too.
TEST_F(PrefsPanes, ThePortMessageWaitsForTheUsersPort)
{
    // No port is given, so an empty field is the port as read; that decides below when the message
    // appears.
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "false", "proxy_host": "h"}})");
    proxy.setupUI();
    Click(proxy.proxyCheckbox);
    ASSERT_TRUE(proxy.proxyCheckbox->isChecked());
    EXPECT_TRUE(proxy.portErrorLabel->isHidden()) << "nothing typed yet";

    QTest::keyClicks(proxy.portTextField, "80a");
    EXPECT_FALSE(proxy.portErrorLabel->isHidden());
    // 80a loses its last letter and leaves 80, a valid port. Two more strokes leave the field
    // empty, which equals the reading, so no message shows though the proxy is on.
    QTest::keyClick(proxy.portTextField, Qt::Key_Backspace);
    EXPECT_TRUE(proxy.portErrorLabel->isHidden());
    QTest::keyClick(proxy.portTextField, Qt::Key_Backspace);
    QTest::keyClick(proxy.portTextField, Qt::Key_Backspace);
    EXPECT_TRUE(proxy.portErrorLabel->isHidden()) << "back to the port as read";

    // readyToClose() is stricter than typing: an empty port with the proxy just switched on stops
    // the close and brings up the message.
    EXPECT_FALSE(proxy.readyToClose()) << "on, without a port";
    EXPECT_FALSE(proxy.portErrorLabel->isHidden());
    proxy.setupUI();
    EXPECT_TRUE(proxy.portErrorLabel->isHidden()) << "a reload starts afresh";
    EXPECT_TRUE(proxy.readyToClose());
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0);
}

TEST_F(PrefsPanes, UnreadableProxySettingsAreNeverWrittenBack)
{
    library.proxySettings.reset();
    proxy.setupUI();
    EXPECT_FALSE(proxy.settingsRead());
    EXPECT_FALSE(proxy.proxyCheckbox->isChecked());
    EXPECT_TRUE(proxy.addressTextField->text().isEmpty());
    // Takes in the buttons and line edits at any depth. Labels and plain containers are passed
    // over, as the notice to the user is itself a label.
    for (QWidget* control : proxy.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)) {
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        }
    }
    EXPECT_TRUE(proxy.unreadLabel->isVisible());
    EXPECT_EQ(proxy.unreadLabel->text(), Localizer::localizedStringForKey("prefs-proxy-unread"));

    // The empty controls are not the service's settings; writing them would replace the ones it
    // has not reported.
    proxy.save();
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0);

    // Once the library hands the settings out, the pane shows them by itself.
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "true", "proxy_host": "h", "proxy_type": "socks4"}})");
    QTRY_VERIFY_WITH_TIMEOUT(proxy.settingsRead(), 10000);
    EXPECT_EQ(proxy.addressTextField->text(), "h");
    EXPECT_TRUE(proxy.addressTextField->isEnabled());
    EXPECT_FALSE(proxy.unreadLabel->isVisible());
    proxy.addressTextField->setText("typed");
    EXPECT_TRUE(proxy.saveUI());
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 1);
}

TEST_F(PrefsPanes, ARefusedProxySaveIsLoggedAndTheControlsReload)
{
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "false", "proxy_host": "old.test"}})");
    proxy.setupUI();
    library.acceptsProxySettings = false;
    proxy.addressTextField->setText("typed.test");
    SpdlogCapture log;

    proxy.save();

    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 1);
    EXPECT_EQ(log.count("warning|'CVProxyPrefsPane': save failed."), 1u);
    EXPECT_EQ(proxy.addressTextField->text(), "old.test");
}

TEST_F(PrefsPanes, ProxyControlsFollowTheCheckboxes)
{
    // An empty object is a successful reading with both switches off. With no settings at all the
    // proxy checkbox would be disabled and could not be clicked below.
    library.proxySettings = JsonObjectFromText(R"({})");
    proxy.setupUI();
    // The authorization checkbox counts among the proxy fields: it can be used once the proxy is
    // on, while the credentials need both switches on.
    const QList<QWidget*> proxyFields = {proxy.addressTextField, proxy.portTextField, proxy.typeLabel,
                                         proxy.proxyTypeRadio, proxy.authorizationCheckbox};
    const QList<QWidget*> credentials = {proxy.loginTextField, proxy.passwordTextField};
    auto expectEnabled = [&](bool fields, bool secrets, const char* when) {
        for (QWidget* control : proxyFields)
            EXPECT_EQ(control->isEnabled(), fields) << when << " " << control->objectName().toStdString();
        for (QWidget* control : credentials)
            EXPECT_EQ(control->isEnabled(), secrets) << when << " " << control->objectName().toStdString();
    };
    expectEnabled(false, false, "both off");
    Click(proxy.proxyCheckbox);
    expectEnabled(true, false, "proxy on");
    Click(proxy.authorizationCheckbox);
    expectEnabled(true, true, "both on");
    // The authorization checkbox was left ticked, yet the credentials are disabled too, since the
    // proxy switch comes first.
    Click(proxy.proxyCheckbox);
    expectEnabled(false, false, "proxy off again");
    // Loading follows the same rules.
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "true"}, "proxy_auth": {"enabled": "false"}})");
    proxy.setupUI();
    expectEnabled(true, false, "loaded");
}

TEST_F(PrefsPanes, ThePasswordIsHiddenAndNeverLogged)
{
    EXPECT_EQ(proxy.passwordTextField->echoMode(), QLineEdit::Password);
    SpdlogCapture log;
    // The passwords in this test all begin with pw-, so the one search at the end covers the
    // loaded, the changed and the typed one.
    library.proxySettings = JsonObjectFromText(R"({"proxy_settings": {"enabled": "true", "proxy_host": "h"},
        "proxy_auth": {"enabled": "true", "proxy_user": "ann", "proxy_passwd": "pw-s3cret"}})");
    proxy.setupUI();
    library.acceptsProxySettings = false;
    proxy.passwordTextField->setText("pw-changed");
    proxy.save();
    proxy.passwordTextField->setText("pw-typed");
    library.proxySettings.reset();
    proxy.setupUI();
    proxy.save();
    // An empty log would let the search for passwords pass without meaning anything.
    ASSERT_GT(log.lines().size(), 0u);
    EXPECT_EQ(log.count("pw-"), 0u);
}
