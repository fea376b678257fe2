#include "SettingsLibrary.h"

#include "BridgeTestSupport.h"

#include "CorvantiDll.h"
#include "GuiLog.h"
#include "Localizer.h"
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

QJsonObject Json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A click on the button's indicator, which is where its hit area surely lies.
void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

QRadioButton* CheckedRow(QWidget* group)
{
    for (QRadioButton* row : group->findChildren<QRadioButton*>()) {
        if (row->isChecked())
            return row;
    }
    return nullptr;
}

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
    CorvantiDll bridge{SettingsLibrary::api()};
    CVConnectionPrefsPane connection;
    CVProxyPrefsPane proxy;
    int m_level = 0;
};

} // namespace

TEST_F(PrefsPanes, ConnectionParametersLoadAndSaveUnchanged)
{
    library.defaultParameters = Json(R"({"compress": "zlib", "reconnect": "true"})");
    connection.setupUI();
    EXPECT_EQ(CheckedRow(connection.compressionRadio), RowTitled(connection.compressionRadio, "prefs-compression-size"));
    EXPECT_TRUE(connection.autoreconnectCheckbox->isChecked());
    EXPECT_TRUE(library.savedDefaultParameters().isEmpty()) << "loading saves nothing";

    connection.save();
    EXPECT_EQ(library.savedDefaultParameters(), QStringList({R"({"compress":"bestsize","reconnect":"true"})"}));
}

TEST_F(PrefsPanes, TheUsersChangesSaveAtOnce)
{
    library.defaultParameters = Json(R"({"compress": "no"})");
    connection.setupUI();
    EXPECT_EQ(CheckedRow(connection.compressionRadio), RowTitled(connection.compressionRadio, "prefs-compression-none"));
    EXPECT_FALSE(connection.autoreconnectCheckbox->isChecked());

    Click(RowTitled(connection.compressionRadio, "prefs-compression-speed"));
    Click(connection.autoreconnectCheckbox);
    EXPECT_EQ(library.savedDefaultParameters(), QStringList({R"({"compress":"bestspeed","reconnect":"false"})",
                                                             R"({"compress":"bestspeed","reconnect":"true"})"}));
}

TEST_F(PrefsPanes, ARefusedConnectionSaveIsLoggedAndTheControlsReload)
{
    library.defaultParameters = Json(R"({"compress": "lz4", "reconnect": "false"})");
    connection.setupUI();
    library.acceptsDefaultParameters = false;
    SpdlogCapture log;

    Click(connection.autoreconnectCheckbox);

    EXPECT_EQ(log.count("warning|'CVConnectionPrefsPane': save failed."), 1u);
    EXPECT_EQ(library.count("CV_GetDefaultConnectParameters"), 2);
    EXPECT_FALSE(connection.autoreconnectCheckbox->isChecked()) << "shows again what the library holds";
}

TEST_F(PrefsPanes, NoConnectionParametersLeaveTheSelectionAsItWas)
{
    library.defaultParameters = Json(R"({"compress": "bestsize", "reconnect": "true"})");
    connection.setupUI();
    library.defaultParameters.reset();
    connection.setupUI();
    EXPECT_EQ(CheckedRow(connection.compressionRadio), RowTitled(connection.compressionRadio, "prefs-compression-size"));
    EXPECT_FALSE(connection.autoreconnectCheckbox->isChecked());
    EXPECT_TRUE(connection.autoreconnectCheckbox->isEnabled());
}

TEST_F(PrefsPanes, ProxySettingsLoadAndSaveWithTheirType)
{
    library.proxySettings = Json(R"({"proxy_settings": {"enabled": "true", "proxy_host": "proxy.test",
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
    Click(RowTitled(proxy.proxyTypeRadio, "prefs-socks5-proxy"));
    ASSERT_TRUE(proxy.saveUI());
    Click(RowTitled(proxy.proxyTypeRadio, "prefs-socks4-proxy"));
    ASSERT_TRUE(proxy.saveUI());
    const QStringList saved = library.savedProxySettings();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0], R"({"proxy_auth":{"enabled":"true","proxy_passwd":"s3cret","proxy_user":"ann"},)"
                        R"("proxy_settings":{"enabled":"true","proxy_host":"proxy.test","proxy_port":"1080","proxy_type":"http"}})");
    EXPECT_TRUE(saved[1].contains(R"("proxy_type":"socks5")"));
    EXPECT_TRUE(saved[2].contains(R"("proxy_type":"socks4")"));
}

TEST_F(PrefsPanes, UnreadableProxySettingsAreNeverWrittenBack)
{
    library.proxySettings.reset();
    proxy.setupUI();
    EXPECT_FALSE(proxy.proxyCheckbox->isChecked());
    EXPECT_TRUE(proxy.addressTextField->text().isEmpty());
    EXPECT_EQ(CheckedRow(proxy.proxyTypeRadio), RowTitled(proxy.proxyTypeRadio, "prefs-http-proxy"));
    SpdlogCapture log;

    proxy.save();

    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 0);
    EXPECT_EQ(log.count("warning|'CVProxyPrefsPane': save failed."), 1u);
    // Once the library hands the settings out, they are shown and saved again.
    library.proxySettings = Json(R"({"proxy_settings": {"enabled": "true", "proxy_host": "h", "proxy_type": "socks4"}})");
    proxy.setupUI();
    EXPECT_TRUE(proxy.saveUI());
    EXPECT_EQ(library.count("CV_SetProxySettingsAsync"), 1);
}

TEST_F(PrefsPanes, ARefusedProxySaveIsLoggedAndTheControlsReload)
{
    library.proxySettings = Json(R"({"proxy_settings": {"enabled": "false", "proxy_host": "old.test"}})");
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
    library.proxySettings = Json(R"({})");
    proxy.setupUI();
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
    Click(proxy.proxyCheckbox);
    expectEnabled(false, false, "proxy off again");
    // Loading follows the same rules.
    library.proxySettings = Json(R"({"proxy_settings": {"enabled": "true"}, "proxy_auth": {"enabled": "false"}})");
    proxy.setupUI();
    expectEnabled(true, false, "loaded");
}

TEST_F(PrefsPanes, ThePasswordIsHiddenAndNeverLogged)
{
    EXPECT_EQ(proxy.passwordTextField->echoMode(), QLineEdit::Password);
    SpdlogCapture log;
    library.proxySettings = Json(R"({"proxy_settings": {"enabled": "true", "proxy_host": "h"},
        "proxy_auth": {"enabled": "true", "proxy_user": "ann", "proxy_passwd": "pw-s3cret"}})");
    proxy.setupUI();
    library.acceptsProxySettings = false;
    proxy.save();
    proxy.passwordTextField->setText("pw-typed");
    library.proxySettings.reset();
    proxy.setupUI();
    proxy.save();
    ASSERT_GT(log.lines().size(), 0u);
    EXPECT_EQ(log.count("pw-"), 0u);
}
