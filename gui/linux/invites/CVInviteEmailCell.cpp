/*
 * Passes the cell's text through isolatedText before the view shows it.
 */
#include "invites/CVInviteEmailCell.h"

#include "text/IsolatedText.h"

QString CVInviteEmailCell::displayText(const QVariant& value, const QLocale&) const
{
    return isolatedText(value.toString());
}
