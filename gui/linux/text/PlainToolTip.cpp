#include "text/PlainToolTip.h"

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // pre-wrap keeps the line breaks and runs of blanks, and still wraps a line too long for the screen.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
