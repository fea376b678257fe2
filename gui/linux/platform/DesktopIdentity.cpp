/*
 * Finds the application's icon and name, and gives Qt the desktop file name and window icon at
 * startup.
 */
#include "platform/DesktopIdentity.h"

#include "Platform/InfoDictionary.h"
#include "controls/CVImages.h"

#include <QGuiApplication>

#include <json/value.h>

QIcon ApplicationIcon()
{
    const QString bundled = CVImages::imageFolder() + QStringLiteral("/corvanti.svg");
    return QIcon::fromTheme(QLatin1String(kDesktopAppId), QIcon(bundled));
}

QString ApplicationDisplayName()
{
    Json::Value info;
    // The embedded info is read only when the bundle's cannot be loaded; a bundle that loads
    // without a string name gives an empty result.
    if (!corvanti::Platform::LoadBundleInfo(info) && !corvanti::Platform::LoadEmbeddedInfo(info))
        return QString();
    const Json::Value& name = info["CFBundleName"];
    return name.isString() ? QString::fromStdString(name.asString()) : QString();
}

void ApplyDesktopIdentity(QGuiApplication& app)
{
    app.setDesktopFileName(QLatin1String(kDesktopAppId));
    app.setWindowIcon(ApplicationIcon());
}
