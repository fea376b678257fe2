#include "platform/DesktopIdentity.h"

#include "controls/CVImages.h"

#include <QGuiApplication>

QIcon ApplicationIcon()
{
    const QString bundled = CVImages::imageFolder() + QStringLiteral("/corvanti.svg");
    return QIcon::fromTheme(QLatin1String(kDesktopAppId), QIcon(bundled));
}

void ApplyDesktopIdentity(QGuiApplication& app)
{
    app.setDesktopFileName(QLatin1String(kDesktopAppId));
    app.setWindowIcon(ApplicationIcon());
}
