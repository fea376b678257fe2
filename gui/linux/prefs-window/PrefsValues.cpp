/*
 * Converts between the settings' JSON objects, whose members are texts, and plain structs for the
 * panes, and holds the rules on ports and enabling. For the proxy, proxyValuesFromSettings
 * produces the values to show, and settingsWithChanges merges the edited ones back into the object
 * that was read. The functions keep no state between calls; the caller supplies both the shown and
 * the edited values wherever a change matters.
 */
#include "prefs-window/PrefsValues.h"

#include "bridge/CorvantiKeys.h"
#include "model/Compression.h"

namespace {

QString trueFalse(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// A missing member or one that is not a text reads as the empty text.
QString textMember(const QJsonObject& object, QLatin1String key)
{
    return object.value(key).toString();
}

} // namespace

// The first character that is not a space decides, and the rest is ignored: " yes" and "1" are
// true, while "0123", "-1", "on" and an empty text are false.
bool readsAsTrue(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const char16_t u = c.unicode();
        return u == 't' || u == 'T' || u == 'y' || u == 'Y' || (u >= '1' && u <= '9');
    }
    return false;
}

ConnectionPrefsValues connectionValuesFromParameters(const QJsonObject& parameters)
{
    ConnectionPrefsValues values;
    if (const Compression* compression = Compression::compressionFromJson(parameters))
        values.compressionTag = compression->tag();
    values.reconnect = readsAsTrue(textMember(parameters, CorvantiKey_ConnParams_Reconnect));
    return values;
}

// Builds a fresh object with these members only; nothing from an earlier read is carried over.
QJsonObject parametersFromConnectionValues(std::optional<qint64> compressionTag, bool reconnect)
{
    QJsonObject parameters;
    if (compressionTag) {
        if (const Compression* compression = Compression::compressionFromInteger(*compressionTag))
            parameters.insert(CorvantiKey_ConnParams_Compression, compression->stringValue());
    }
    parameters.insert(CorvantiKey_ConnParams_Reconnect, trueFalse(reconnect));
    return parameters;
}

ProxyPrefsValues proxyValuesFromSettings(const QJsonObject& settings)
{
    ProxyPrefsValues values;
    // A missing group turns into an empty object, so its members read as empty texts and off.
    const QJsonObject proxy = settings.value(CorvantiKey_Proxy_ProxySettings).toObject();
    values.proxyEnabled = readsAsTrue(textMember(proxy, CorvantiKey_ProxySettings_Enabled));
    values.host = textMember(proxy, CorvantiKey_ProxySettings_Host);
    values.port = textMember(proxy, CorvantiKey_ProxySettings_Port);
    // The match is exact and case-sensitive; a missing or different type is shown as http. The
    // stored text survives a save all the same, unless the user picks another row.
    const QString type = textMember(proxy, CorvantiKey_ProxySettings_Type);
    if (type == QLatin1String("socks4"))
        values.typeTag = ProxyTypeTag::socks4;
    else if (type == QLatin1String("socks5"))
        values.typeTag = ProxyTypeTag::socks5;
    else
        values.typeTag = ProxyTypeTag::http;
    const QJsonObject auth = settings.value(CorvantiKey_Proxy_ProxyAuth).toObject();
    values.authEnabled = readsAsTrue(textMember(auth, CorvantiKey_ProxyAuth_Enabled));
    values.user = textMember(auth, CorvantiKey_ProxyAuth_User);
    values.password = textMember(auth, CorvantiKey_ProxyAuth_Passwd);
    return values;
}

// Writes booleans as "true" or "false" and a tag other than the two socks ones as "http", so equal
// values give equal texts.
QJsonObject settingsFromProxyValues(const ProxyPrefsValues& values)
{
    QString type = QStringLiteral("http");
    if (values.typeTag == ProxyTypeTag::socks4)
        type = QStringLiteral("socks4");
    else if (values.typeTag == ProxyTypeTag::socks5)
        type = QStringLiteral("socks5");
    const QJsonObject proxy{
        {CorvantiKey_ProxySettings_Enabled, trueFalse(values.proxyEnabled)},
        {CorvantiKey_ProxySettings_Host, values.host},
        {CorvantiKey_ProxySettings_Port, values.port},
        {CorvantiKey_ProxySettings_Type, type},
    };
    const QJsonObject auth{
        {CorvantiKey_ProxyAuth_Enabled, trueFalse(values.authEnabled)},
        {CorvantiKey_ProxyAuth_User, values.user},
        {CorvantiKey_ProxyAuth_Passwd, values.password},
    };
    return QJsonObject{{CorvantiKey_Proxy_ProxySettings, proxy}, {CorvantiKey_Proxy_ProxyAuth, auth}};
}

// Both sides pass through the same conversion, so a different spelling is no change. A stored
// "yes" is shown as on; left on, it gives "true" on both sides, and "yes" stays in the result.
QJsonObject settingsWithChanges(const QJsonObject& read, const ProxyPrefsValues& shown, const ProxyPrefsValues& edited)
{
    const QJsonObject editedSettings = settingsFromProxyValues(edited);
    const QJsonObject shownSettings = settingsFromProxyValues(shown);
    QJsonObject settings = read;
    for (const QLatin1String group : {CorvantiKey_Proxy_ProxySettings, CorvantiKey_Proxy_ProxyAuth}) {
        const QJsonObject before = shownSettings.value(group).toObject();
        const QJsonObject after = editedSettings.value(group).toObject();
        // Starting from the members as read keeps those the pane does not know.
        QJsonObject members = read.value(group).toObject();
        bool changed = false;
        for (auto member = after.begin(); member != after.end(); ++member) {
            if (before.value(member.key()) != member.value()) {
                members.insert(member.key(), member.value());
                changed = true;
            }
        }
        // An unchanged group is not written, so one that was absent from the read object is not
        // created.
        if (changed)
            settings.insert(group, members);
    }
    return settings;
}

bool isValidProxyPort(const QString& port)
{
    // The limit of five characters also keeps toInt within range: the largest possible value is
    // 99999.
    if (port.isEmpty() || port.size() > 5)
        return false;
    for (const QChar c : port) {
        // Compares with the ASCII digits, so signs, spaces and digits of other scripts fail. The
        // range test below then rejects "0" and "70000".
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

// Clearing the port passes with the proxy off but is refused with it on. A typed "99999" is
// refused either way. With "abc" as read and only the host edited, the port is not in play and the
// save goes ahead.
bool proxyPortRefused(const ProxyPrefsValues& shown, const ProxyPrefsValues& edited)
{
    const bool inPlay = edited.port != shown.port || edited.proxyEnabled != shown.proxyEnabled;
    return inPlay && !isValidProxyPort(edited.port) && (edited.proxyEnabled || !edited.port.isEmpty());
}

bool showsProxyPortMessage(const ProxyPrefsValues& shown, const ProxyPrefsValues& edited, bool closingStopped)
{
    return proxyPortRefused(shown, edited) && (closingStopped || edited.port != shown.port);
}

ProxyControlsEnabling proxyControlsEnabling(bool proxyOn, bool authOn)
{
    // The values fill proxyFields and credentials in that order; authorisation switched on without
    // the proxy enables neither.
    return ProxyControlsEnabling{proxyOn, proxyOn && authOn};
}
