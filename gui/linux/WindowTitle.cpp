/*
 * Builds the title, falling back to the bare name when the e-mail is empty.
 */
#include "WindowTitle.h"

#include "text/IsolatedText.h"

QString WindowTitle(bool loggedIn, const QString& email)
{
    const QString title = QStringLiteral("Corvanti");
    if (loggedIn && !email.isEmpty())
        return title + QStringLiteral(" - ") + isolatedText(email);
    return title;
}
