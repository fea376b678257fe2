#pragma once

#include "bridge/CorvantiApi.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

// A stand-in for the control library's settings functions, for what the real one cannot show
// on demand: settings it cannot hand out and saves it refuses. It records every call; the
// event functions only switch the queue and the callback. The asynchronous functions but the
// proxy save start nothing (command id 0). Main thread, one at a time.
class SettingsLibrary
{
public:
    SettingsLibrary();
    ~SettingsLibrary();
    SettingsLibrary(const SettingsLibrary&) = delete;
    SettingsLibrary& operator=(const SettingsLibrary&) = delete;

    static const CorvantiApi& api();

    // What the getters hand out; nothing: they fail.
    std::optional<QJsonObject> proxySettings;
    std::optional<QJsonObject> defaultParameters;
    // Whether the library accepts what is saved.
    bool acceptsProxySettings = true;
    bool acceptsDefaultParameters = true;

    // "Function" or "Function:<json>" for every call but the event functions.
    QStringList calls;
    // The wait given to every reading of the proxy settings.
    QList<int> proxyReadWaits;
    // The JSON texts saved, in order.
    QStringList savedProxySettings() const;
    QStringList savedDefaultParameters() const;
    int count(const QString& function) const;

private:
    static SettingsLibrary& current();
};
