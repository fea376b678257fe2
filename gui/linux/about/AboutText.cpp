/*
 * Composes the version text; one arg call fills all three places, so a "%1" inside a value stays
 * literal.
 */
#include "about/AboutText.h"

QString AboutVersionText(const QString& versionWord, const QString& shortVersion, const QString& build,
                         const QString& serverVersion)
{
    QString text = QStringLiteral("%1 %2 (%3)").arg(versionWord, shortVersion, build);
    if (!serverVersion.isEmpty())
        text += QStringLiteral("\nServer version %1").arg(serverVersion);
    return text;
}
