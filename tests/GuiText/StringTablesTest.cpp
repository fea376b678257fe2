/*
 * Checks the application's own English tables, below CORVANTI_RESOURCE_DIR, against the lists of
 * keys kept here. List and table have to match in both directions, so a key is added to or dropped
 * from both together. The key, placeholder and access key checks read the JSON through ReadTable,
 * because Localizer answers a missing text with its key and would hide the gap. Where Localizer is
 * used, no fixture sets it up, so those checks depend on the folder and language it has when the
 * test starts.
 */
#include "text/Localizer.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <vector>

// Every key that the application looks up, by table. A key added to the code goes here too.
namespace {

// Punctuation is part of a key, as in "about-(c)" or "device/invite/accept.button", and has to
// match the table exactly. List each key once: the length of this list is compared with the size
// of the table.
const char* const kLocalizableKeys[] = {
    "button-ok", "ok-button", "cancel.button", "button-yes", "button_no", "button_dont-show", "Yes", "No",
    "close", "contact-support-button", "logout-failed-error", "open-url-failed-error", "save-logs-as", "logs-saved", "logs-saved-folder-not-shown", "uninstall-title",
    "uninstall-text", "uninstall-done", "uninstall-failed-authorization", "uninstall-failed", "https-operation-error", "https-connection-timeout",
    "https-connnection-error", "please-login", "login-title", "email-placeholder", "password-placeholder",
    "forgot-button", "login-button", "signup-button-prefix", "signup-button-link", "invalid-email-error",
    "password-too-short-error", "password-with-spaces-error", "login-error-node-exists", "unknown-user-error",
    "wrong-password-error", "confirm-required", "ssl-error", "ssl-time-error", "login-failed-title",
    "login-failed-text", "about-(c)", "about-version", "node-no_devices-status", "node-1_device-status",
    "node-n_devices-status", "node-offline-status", "rename-node-name-exists-error", "devices-install-other",
    "devices-rename-node", "devices-list-name", "invites-list-name", "connect-button", "disconnect-button", "forget-button", "lock-button",
    "unlock-button", "connect-error", "disconnect-error", "device-description-placeholder",
    "device-status-available", "device-status-locked", "device-status-offline", "device-status-disconnecting",
    "device-status-disconnected", "device-status-sharing", "device-status-attaching",
    "device-status-connecting-local", "device-status-connecting-remote", "device-status-connected",
    "device-status-traffic", "device/status:connected-to/me", "device/status:connected-to/host-node",
    "device/status:connected-to/host", "device/status:connected-to/node",
    "device/status:connected-to/stranger", "device/status:invite-offline", "device/invite-error", "device/delete-invite-error",
    "device/invite/accept.button", "device/invite/decline.button", "usb-audio_device-text",
    "usb-communications-text", "usb-hid-keyboard-text", "usb-hid-mouse-text", "usb-hid-text",
    "usb-joystick-text", "usb-still_imaging-text", "usb-printer-text", "usb-storage-text",
    "usb-card_reader-text", "usb-security-text", "usb-videocam-text", "usb-heart_monitor-text",
    "usb-audio_video-text", "usb-diagnostic-text", "usb-wireless-text", "usb-other-text",
    "invite/email.placeholder", "invite/send.button", "invite/status:created", "invite/status:accepted",
    "invite/delete.button", "invite/add-user.title", "invite/add-user.text",
    "invite/add-user/send-email.button", "invite/myself.title", "invite/myself.text",
    "invite/already-added.alert/.title", "invite/already-added.alert/accepted.text",
    "invite/already-added.alert/sent.text", "delete-invite.alert/.title", "delete-invite.alert/.text",
    "delete-invite.alert/delete.button", "no-driver-title", "no-driver-usb-remote", "no-driver-serial-remote",
    "no-driver-usb-local", "no-driver-serial-local", "remove-talvex-title", "remove-talvex-text",
    "setup-verifying", "setup-installing-daemon", "setup-done", "setup-failed-title",
    "setup-failed-authorization", "setup-failed-install", "splash-pleasewait", "splash-connecting",
    "splash-copyright", "noservice-title", "noservice-message", "offline-title", "offline-message",
    "upgrade-title", "upgrade-message", "upgrade-button", "prefs-general", "prefs-proxy", "prefs-compression",
    "prefs-compression-none", "prefs-compression-size", "prefs-compression-speed", "prefs-autoreconnect",
    "prefs-enabled", "prefs-proxy-enable", "prefs-proxy-address", "prefs-proxy-address-placeholder",
    "prefs-proxy-port", "prefs-proxy-port-invalid", "prefs-proxy-unread", "prefs-proxy-type", "prefs-http-proxy", "prefs-socks4-proxy", "prefs-socks5-proxy",
    "prefs-proxy-auth", "prefs-proxy-login", "prefs-proxy-password",
};

// These keys follow the menus: each part after the first is an item's untranslated title, so
// renaming an item in the code changes its key. A submenu needs an entry for its own title too, as
// "LocalDevice_Compression" has beside its three items.
const char* const kMainMenuKeys[] = {
    "MainMenu_Corvanti", "MainMenu_Corvanti_About", "MainMenu_Corvanti_Preferences",
    "MainMenu_Corvanti_Uninstall", "MainMenu_Corvanti_Quit", "MainMenu_File", "MainMenu_File_Account",
    "MainMenu_File_LogOut", "MainMenu_File_SaveLogs", "MainMenu_File_Close", "MainMenu_Edit",
    "MainMenu_Edit_Undo", "MainMenu_Edit_Redo", "MainMenu_Edit_Cut", "MainMenu_Edit_Copy",
    "MainMenu_Edit_Paste", "MainMenu_Edit_Delete", "MainMenu_Edit_SelectAll", "MainMenu_View",
    "MainMenu_View_ShowOfflineComputers", "MainMenu_View_ShowComputerIds", "MainMenu_View_ShowTraffic",
    "MainMenu_Window", "MainMenu_Window_Minimize", "MainMenu_Window_Zoom", "MainMenu_Help",
    "MainMenu_Help_CorvantiHelp", "LocalDevice_Lock", "LocalDevice_Unlock", "LocalDevice_Disconnect",
    "LocalDevice_EditDescription", "LocalDevice_ShowInvites", "RemoteDevice_Connect",
    "RemoteDevice_Disconnect", "RemoteDevice_Forget", "RemoteDevice_AcceptInvite",
    "RemoteDevice_DeclineInvite", "LocalDevice_Compression", "LocalDevice_Compression_BestSpeed",
    "LocalDevice_Compression_BestSize", "LocalDevice_Compression_None", "RemoteDevice_Compression",
    "RemoteDevice_Compression_BestSpeed", "RemoteDevice_Compression_BestSize",
    "RemoteDevice_Compression_None",
};

// Texts that must keep their placeholders.
const struct
{
    // Looked up in "Localizable" only. A key that is not in that table fails as well, because a
    // missing value reads as an empty string, which contains no placeholder.
    const char* key;
    // Written with their braces, just as they stand in the text. Each has to occur at least once;
    // their order, and whether the text holds others, is not checked.
    std::vector<const char*> placeholders;
} kPlaceholders[] = {
    {"node-n_devices-status", {"{num}"}},
    {"device-status-traffic", {"{data_in}", "{data_out}"}},
    {"device/status:connected-to/host-node", {"{node}", "{email}"}},
    {"device/status:connected-to/host", {"{email}"}},
    {"device/status:connected-to/node", {"{node}"}},
    {"no-driver-usb-remote", {"{name}"}},
    {"no-driver-serial-remote", {"{name}"}},
    {"invite/add-user.text", {"{email}"}},
    {"invite/already-added.alert/accepted.text", {"{email}"}},
    {"invite/already-added.alert/sent.text", {"{email}"}},
    {"delete-invite.alert/.text", {"{email}"}},
    {"open-url-failed-error", {"{url}"}},
    {"logs-saved", {"{path}"}},
    {"logs-saved-folder-not-shown", {"{path}", "{folder}"}},
};

// Reads a table straight from the English folder whose path is set at build time. It uses EXPECT
// and not ASSERT because a fatal assertion returns without a value, which only a void function
// allows.
QJsonObject ReadTable(const char* table)
{
    QFile file(QStringLiteral(CORVANTI_RESOURCE_DIR "/en.lproj/") + QLatin1String(table) + QStringLiteral(".json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << table;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << table << ": " << error.errorString().toStdString();
    // After a failed read or parse this is an empty object, so ExpectTexts goes on to report every
    // key as missing and does not crash.
    return document.object();
}

// The array is taken by reference so that N is deduced from it; a plain pointer would lose the
// length. If every listed key is found and the table holds exactly N entries, it has no entry
// beyond the list. A key listed twice makes N larger than the table and fails.
template <size_t N>
void ExpectTexts(const char* table, const char* const (&keys)[N])
{
    const QJsonObject texts = ReadTable(table);
    for (const char* key : keys) {
        // A key that is not in the table gives an undefined value, for which isString() is false.
        // One check so covers absent keys, values of another type and blank texts.
        const QJsonValue text = texts.value(QLatin1String(key));
        EXPECT_TRUE(text.isString() && !text.toString().trimmed().isEmpty()) << table << ": " << key;
    }
    // Nothing in the table that no code asks for.
    EXPECT_EQ(size_t(texts.size()), N) << table;
}

} // namespace

TEST(StringTables, EveryKeyOfTheApplicationHasAnEnglishText)
{
    ExpectTexts("Localizable", kLocalizableKeys);
    ExpectTexts("MainMenu", kMainMenuKeys);
}

TEST(StringTables, PlaceholdersAreKept)
{
    const QJsonObject texts = ReadTable("Localizable");
    for (const auto& entry : kPlaceholders)
        for (const char* placeholder : entry.placeholders)
            EXPECT_TRUE(texts.value(QLatin1String(entry.key)).toString().contains(QLatin1String(placeholder)))
                << entry.key << " " << placeholder;
}

// Menus are walked with the keyboard: every title has one access key, none shared within its menu
// (a key's menu is the key without its last part: "MainMenu_File_Close" is in "MainMenu_File").
TEST(StringTables, EveryMenuTextHasAnAccessKeyOfItsOwnWithinItsMenu)
{
    const QJsonObject texts = ReadTable("MainMenu");
    // From the menu to its access keys, and from each access key to the item that took it, so that
    // a clash can name both items.
    QHash<QString, QHash<QChar, QString>> keysByMenu;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QString text = it.value().toString();
        // The position found here is used below to read the letter after the marker. The ASSERT
        // therefore checks that such a letter exists and ends the test at the first text without
        // one.
        const qsizetype marker = text.indexOf(QLatin1Char('&'));
        ASSERT_TRUE(marker >= 0 && marker + 1 < text.size() && text.at(marker + 1).isLetterOrNumber())
            << it.key().toStdString() << ": " << text.toStdString();
        // Exactly one ampersand is allowed, so a literal one written as "&&" fails here too.
        EXPECT_EQ(text.indexOf(QLatin1Char('&'), marker + 1), -1) << it.key().toStdString();
        // The same cut puts the top-level titles into one group: "MainMenu_File" belongs to
        // "MainMenu" and competes with "MainMenu_Edit", not with its own items.
        // "LocalDevice_Compression_None" is in "LocalDevice_Compression".
        const QString menu = it.key().left(it.key().lastIndexOf(QLatin1Char('_')));
        // Case makes no difference to an access key, so "&Save" and "&share" would clash.
        const QChar key = text.at(marker + 1).toLower();
        EXPECT_FALSE(keysByMenu[menu].contains(key))
            << it.key().toStdString() << " shares its key with " << keysByMenu[menu].value(key).toStdString();
        keysByMenu[menu].insert(key, it.key());
    }
    // This text is in "Localizable", which the loop above does not read, so its marker is checked
    // separately.
    EXPECT_TRUE(Localizer::localizedStringForKey(QStringLiteral("devices-rename-node")).contains(QLatin1Char('&')));
}

TEST(StringTables, TheApplicationMenuIsFoundUnderTheBundleName)
{
    QMenuBar bar;
    QMenu* app = bar.addMenu(QStringLiteral("Apple"));
    QAction* quit = app->addAction(QStringLiteral("Quit"));
    // The key for "Apple" is "MainMenu_Corvanti", with the name taken from the bundle's
    // information, and "Quit" below it is looked up as "MainMenu_Corvanti_Quit". Without the name
    // neither key would match, and the titles would show keys.
    Localizer::localizeMenu(&bar, QStringLiteral("MainMenu"), QStringLiteral("MainMenu"));
    // The ampersand has to stay in the title, because Qt reads the access key from it.
    EXPECT_EQ(app->title(), QStringLiteral("&Corvanti"));
    EXPECT_EQ(quit->text(), QStringLiteral("&Quit Corvanti"));
}
