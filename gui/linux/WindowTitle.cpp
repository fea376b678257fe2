#include "WindowTitle.h"

QString WindowTitle(bool loggedIn, const QString& email)
{
    const QString title = QStringLiteral("Corvanti");
    if (loggedIn && !email.isEmpty())
        return title + QStringLiteral(" - ") + email;
    return title;
}
