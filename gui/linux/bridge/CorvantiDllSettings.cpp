#include "bridge/CorvantiDll.h"

#include "bridge/CVJson.h"

// The synchronous calls; each blocks as long as its library function does.

std::optional<QJsonObject> CorvantiDll::proxySettings(int waitMs)
{
    const char* text = nullptr;
    if (m_api.CV_GetProxySettings(&text, waitMs) == 0)
        return std::nullopt;
    return fromOwnedJson<QJsonObject>(text, "proxySettings");
}

bool CorvantiDll::setProxySettings(const QJsonObject& settings)
{
    // The command's "command_result" finds no waiting operation and is dropped.
    return m_api.CV_SetProxySettingsAsync(cvJson(settings).constData(), -1) != 0;
}

std::optional<QJsonObject> CorvantiDll::defaultConnnectionParameters()
{
    const char* text = nullptr;
    if (m_api.CV_GetDefaultConnectParameters(&text) == 0)
        return std::nullopt;
    return fromOwnedJson<QJsonObject>(text, "defaultConnnectionParameters");
}

bool CorvantiDll::setDefaultConnectionParameters(const QJsonObject& parameters)
{
    return m_api.CV_SetDefaultConnectParameters(cvJson(parameters).constData()) != 0;
}
