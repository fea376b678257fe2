/*
 * Checks the conversions between the preferences window's controls and the JSON objects behind
 * them, for the connection and the proxy panes. Reading turns text members into row tags, flags
 * and field texts; writing turns them back, and settingsWithChanges merges only the edited proxy
 * members into the object that was read. Further tables cover which proxy fields are enabled,
 * which ports are valid, and when a bad port stops a save or shows its message. Apart from the
 * merge test, the checks are tables, where a new case is a new row.
 */
#include "prefs-window/PrefsValues.h"

#include "JsonObjectFromText.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <optional>

namespace {

// QJsonObject keeps its keys sorted, so the compact text is the same whatever order the members
// were inserted in, and can be compared as a string.
QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(PrefsValues, TextsReadAsTrueByTheirFirstLetter)
{
    // Leading blanks are skipped and the first character decides: t or y in either case, or a
    // digit such as 1 or 9, is true. So "9x" is on, while "on" is off because it begins with an o.
    const struct
    {
        const char* text;
        bool on;
    } cases[] = {
        {"true", true}, {"TRUE", true}, {"  yes", true}, {"Y", true}, {"1", true}, {"9x", true},
        {"false", false}, {"0", false}, {"no", false}, {"", false}, {"   ", false}, {"on", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readsAsTrue(QString::fromLatin1(c.text)), c.on) << c.text;
}

TEST(PrefsValues, ConnectionParametersSelectARowAndTheCheckbox)
{
    // Two spellings lead to each of the first two rows: "lz4" and "bestspeed" give tag 1, "zlib"
    // and "bestsize" give tag 2, and "no" gives 3. The match is case-sensitive, so "NO" selects
    // nothing. Both members must be JSON strings: the number 2 and the bare true in the last row
    // are not read.
    const struct
    {
        const char* parameters;
        std::optional<qint64> tag;
        bool reconnect;
    } cases[] = {
        {R"({"compress": "zlib", "reconnect": "true"})", 2, true},
        {R"({"compress": "lz4", "reconnect": "false"})", 1, false},
        {R"({"compress": "bestsize"})", 2, false},
        {R"({"compress": "bestspeed", "reconnect": "yes"})", 1, true},
        {R"({"compress": "no", "reconnect": "0"})", 3, false},
        // Unknown or missing compression selects nothing, so the selection stays.
        {R"({"compress": "gzip", "reconnect": "true"})", std::nullopt, true},
        {R"({"compress": "NO"})", std::nullopt, false},
        {R"({})", std::nullopt, false},
        {R"({"compress": 2, "reconnect": true})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const ConnectionPrefsValues values = connectionValuesFromParameters(JsonObjectFromText(c.parameters));
        EXPECT_EQ(values.compressionTag, c.tag) << c.parameters;
        EXPECT_EQ(values.reconnect, c.reconnect) << c.parameters;
    }
}

TEST(PrefsValues, ConnectionControlsBecomeParameters)
{
    // Writing uses one name for each tag, so parameters read as "zlib" select tag 2 and go back as
    // "bestsize". The flag is sent as the text "true" or "false", the form the reading side
    // understands, and not as a JSON boolean.
    const struct
    {
        std::optional<qint64> tag;
        bool reconnect;
        const char* sent;
    } cases[] = {
        {2, true, R"({"compress":"bestsize","reconnect":"true"})"},
        {1, false, R"({"compress":"bestspeed","reconnect":"false"})"},
        {3, true, R"({"compress":"no","reconnect":"true"})"},
        // No row selected, or a tag that names no compression: "compress" is left out.
        {std::nullopt, false, R"({"reconnect":"false"})"},
        {7, true, R"({"reconnect":"true"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Compact(parametersFromConnectionValues(c.tag, c.reconnect)), QLatin1String(c.sent)) << c.sent;
}

TEST(PrefsValues, ProxySettingsFillTheControls)
{
    // A missing member or a whole missing group reads as off or empty. The type is matched
    // case-sensitively, so "SOCKS5" counts as unknown and shows HTTP.
    const struct
    {
        const char* settings;
        bool proxy;
        const char* host;
        const char* port;
        int typeTag;
        bool auth;
        const char* user;
        const char* password;
    } cases[] = {
        {R"({"proxy_settings": {"enabled": "true", "proxy_host": "proxy.test", "proxy_port": "3128",
             "proxy_type": "socks5", "proxy_dns": "true"},
             "proxy_auth": {"enabled": "true", "proxy_user": "ann", "proxy_passwd": "s3cret"}})",
         true, "proxy.test", "3128", ProxyTypeTag::socks5, true, "ann", "s3cret"},
        {R"({"proxy_settings": {"enabled": "false", "proxy_type": "socks4"}, "proxy_auth": {"enabled": "false"}})",
         false, "", "", ProxyTypeTag::socks4, false, "", ""},
        // "none", an unknown type and a missing type all show HTTP.
        {R"({"proxy_settings": {"enabled": "true", "proxy_type": "none"}})", true, "", "", ProxyTypeTag::http, false, "", ""},
        {R"({"proxy_settings": {"proxy_type": "SOCKS5"}})", false, "", "", ProxyTypeTag::http, false, "", ""},
        // Nothing read: everything off and empty.
        {R"({})", false, "", "", ProxyTypeTag::http, false, "", ""},
    };
    for (const auto& c : cases) {
        const ProxyPrefsValues values = proxyValuesFromSettings(JsonObjectFromText(c.settings));
        EXPECT_EQ(values.proxyEnabled, c.proxy) << c.settings;
        EXPECT_EQ(values.host, QLatin1String(c.host)) << c.settings;
        EXPECT_EQ(values.port, QLatin1String(c.port)) << c.settings;
        EXPECT_EQ(values.typeTag, c.typeTag) << c.settings;
        EXPECT_EQ(values.authEnabled, c.auth) << c.settings;
        EXPECT_EQ(values.user, QLatin1String(c.user)) << c.settings;
        EXPECT_EQ(values.password, QLatin1String(c.password)) << c.settings;
    }
}

TEST(PrefsValues, ProxyControlsBecomeSettings)
{
    // Tags that name no type, here -1 and 0, are written as "http", so a proxy type is always
    // sent.
    const struct
    {
        int typeTag;
        const char* type;
    } types[] = {
        {ProxyTypeTag::http, "http"}, {ProxyTypeTag::socks4, "socks4"}, {ProxyTypeTag::socks5, "socks5"}, {-1, "http"}, {0, "http"},
    };
    for (const auto& t : types) {
        ProxyPrefsValues values;
        values.typeTag = t.typeTag;
        const QJsonObject sent = settingsFromProxyValues(values);
        EXPECT_EQ(sent["proxy_settings"].toObject()["proxy_type"].toString(), QLatin1String(t.type)) << t.typeTag;
    }

    // Texts go as typed, also those of disabled fields.
    ProxyPrefsValues values;
    // The proxy is off, the port is not a number and the host has blanks around it, yet all of
    // them must come out unchanged. Validation is the job of proxyPortRefused, not of this
    // conversion.
    values.proxyEnabled = false;
    values.host = " proxy.test ";
    values.port = "port?";
    values.typeTag = ProxyTypeTag::socks4;
    values.authEnabled = true;
    values.user = "ann";
    values.password = "pa ss";
    EXPECT_EQ(Compact(settingsFromProxyValues(values)),
              QLatin1String(R"({"proxy_auth":{"enabled":"true","proxy_passwd":"pa ss","proxy_user":"ann"},)"
                            R"("proxy_settings":{"enabled":"false","proxy_host":" proxy.test ","proxy_port":"port?","proxy_type":"socks4"}})"));
}

TEST(PrefsValues, ProxyControlsFollowBothCheckboxes)
{
    // The credentials need both checkboxes: with the proxy off they stay disabled even if
    // authentication is ticked, as in the second row.
    const struct
    {
        bool proxyOn;
        bool authOn;
        bool proxyFields;
        bool credentials;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const auto& c : cases) {
        const ProxyControlsEnabling enabling = proxyControlsEnabling(c.proxyOn, c.authOn);
        EXPECT_EQ(enabling.proxyFields, c.proxyFields) << c.proxyOn << c.authOn;
        EXPECT_EQ(enabling.credentials, c.credentials) << c.proxyOn << c.authOn;
    }
}

TEST(ProxyPort, DigitsFromOneTo65535)
{
    // Only digits are accepted, and their value must lie in the range. Leading zeros are harmless,
    // so "00080" counts as 80. "+80" and "80 " are refused although a number conversion may accept
    // them, so a successful conversion alone is not enough.
    const struct
    {
        const char* port;
        bool valid;
    } cases[] = {{"1", true}, {"80", true}, {"65535", true}, {"0", false}, {"65536", false}, {"00080", true},
                 {"", false}, {"8o", false}, {"+80", false}, {"80 ", false}, {"1e3", false}, {"999999", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidProxyPort(QString::fromLatin1(c.port)), c.valid) << c.port;
}

// The port stops a save only when the user put it in play; its message waits for an edit of the
// port or for a close that stopped at it.
TEST(ProxyPort, RefusedWhenInPlayAndShownOnceEditedOrClosing)
{
    // Both start from the default values and differ only in the checkbox, so going from off to on
    // stands for ticking the proxy without touching the port.
    ProxyPrefsValues off;
    ProxyPrefsValues on = off;
    on.proxyEnabled = true;
    // Takes the values by copy, so off and on stay unchanged for the other rows.
    const auto withPort = [](ProxyPrefsValues values, const char* port) {
        values.port = QString::fromLatin1(port);
        return values;
    };
    // The pair is what the window first showed and what it holds now. An invalid port that was
    // merely read is tolerated while nothing changes. Switching the proxy on puts the missing port
    // in play, so the save is refused, but the message waits because the port itself was not
    // edited. Typing "8o" is refused even with the proxy off, while erasing the port with the
    // proxy off is fine.
    const struct
    {
        const char* what;
        ProxyPrefsValues shown;
        ProxyPrefsValues edited;
        bool refused;
        bool messageWhileEditing;
    } cases[] = {
        {"nothing changed", off, off, false, false},
        {"an invalid port as read", withPort(on, "x"), withPort(on, "x"), false, false},
        {"switched on without a port", off, on, true, false},
        {"switched on with a port as read", withPort(off, "3128"), withPort(on, "3128"), false, false},
        {"a port typed, proxy off", off, withPort(off, "8o"), true, true},
        {"a port erased, proxy on", withPort(on, "3128"), on, true, true},
        {"a port out of range", withPort(on, "3128"), withPort(on, "70000"), true, true},
        {"a port erased, proxy off", withPort(off, "3128"), off, false, false},
        {"a good port typed", on, withPort(on, "8080"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxyPortRefused(c.shown, c.edited), c.refused) << c.what;
        EXPECT_EQ(showsProxyPortMessage(c.shown, c.edited, false), c.messageWhileEditing) << c.what;
        // With the last argument true, for a close that stopped, the message must appear in
        // exactly the refused cases. "switched on without a port" is the row where this differs
        // from the check above.
        EXPECT_EQ(showsProxyPortMessage(c.shown, c.edited, true), c.refused) << c.what << ", closing stopped";
    }
}

TEST(ProxyChanges, OnlyChangedMembersReplaceTheSettingsRead)
{
    // Chosen to hold things the controls can't reproduce: "none" is shown as HTTP, and "other"
    // lies outside both proxy groups. Rebuilding the object from the controls would lose them.
    const QJsonObject read{{"proxy_settings", QJsonObject{{"enabled", "false"}, {"proxy_type", "none"}, {"proxy_dns", "false"}}},
                           {"other", 1}};
    const ProxyPrefsValues shown = proxyValuesFromSettings(read);
    // With no edit the object must come back identical, so opening and closing the window doesn't
    // rewrite "none" as "http".
    EXPECT_EQ(settingsWithChanges(read, shown, shown), read);
    ProxyPrefsValues edited = shown;
    edited.proxyEnabled = true;
    edited.user = "ann";
    const QJsonObject written = settingsWithChanges(read, shown, edited);
    EXPECT_EQ(written.value("proxy_settings").toObject(),
              (QJsonObject{{"enabled", "true"}, {"proxy_type", "none"}, {"proxy_dns", "false"}}));
    // The group was not in the settings read, so it is created, and with the edited member only:
    // no "enabled" and no password are added.
    EXPECT_EQ(written.value("proxy_auth").toObject(), (QJsonObject{{"proxy_user", "ann"}}));
    EXPECT_EQ(written.value("other"), QJsonValue(1));
}
