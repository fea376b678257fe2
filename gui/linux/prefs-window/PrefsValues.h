#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What the two preference panes show, and how it maps from and to the dictionaries of the
// control library. No widgets here, so every rule is testable without a display.

// The platform's boolean reading of a text: true when, after leading white space, it begins
// with t, T, y, Y or a non-zero digit.
bool readsAsTrue(const QString& text);

// Tags of the proxy type rows: the character codes of H, 4 and 5.
namespace ProxyTypeTag {
inline constexpr int http = 72;
inline constexpr int socks4 = 52;
inline constexpr int socks5 = 53;
}

struct ConnectionPrefsValues
{
    // The compression row's tag; nothing when "compress" is missing or unknown.
    std::optional<qint64> compressionTag;
    bool reconnect = false;
};

ConnectionPrefsValues connectionValuesFromParameters(const QJsonObject& parameters);
// "compress" is left out when the tag names no compression; "reconnect" is always there.
QJsonObject parametersFromConnectionValues(std::optional<qint64> compressionTag, bool reconnect);

struct ProxyPrefsValues
{
    bool proxyEnabled = false;
    QString host;
    QString port;
    int typeTag = ProxyTypeTag::http;
    bool authEnabled = false;
    QString user;
    QString password;

    bool operator==(const ProxyPrefsValues& other) const
    {
        return proxyEnabled == other.proxyEnabled && host == other.host && port == other.port && typeTag == other.typeTag
               && authEnabled == other.authEnabled && user == other.user && password == other.password;
    }
    bool operator!=(const ProxyPrefsValues& other) const { return !(*this == other); }
};

ProxyPrefsValues proxyValuesFromSettings(const QJsonObject& settings);
QJsonObject settingsFromProxyValues(const ProxyPrefsValues& values);
// The settings read with only what the user changed (edited against shown) replaced; every
// other member, also those the pane does not show, stays as read.
QJsonObject settingsWithChanges(const QJsonObject& read, const ProxyPrefsValues& shown, const ProxyPrefsValues& edited);

// A proxy port is a number from 1 to 65535, in digits only.
bool isValidProxyPort(const QString& port);

// The port stops the save of the edits: it is not a port while a proxy is on or a port is typed,
// and the user changed it or switched the proxy (a port left as read is never in the way).
bool proxyPortRefused(const ProxyPrefsValues& shown, const ProxyPrefsValues& edited);
// The port's message shows for a refused port once the user edited the port, or once closing
// stopped at it; not merely because the proxy was switched on.
bool showsProxyPortMessage(const ProxyPrefsValues& shown, const ProxyPrefsValues& edited, bool closingStopped);

// Which proxy controls accept input: the address, port, type and authorisation controls
// follow the proxy checkbox; the user name and password need both checkboxes on.
struct ProxyControlsEnabling
{
    bool proxyFields = false;
    bool credentials = false;
};

ProxyControlsEnabling proxyControlsEnabling(bool proxyOn, bool authOn);
