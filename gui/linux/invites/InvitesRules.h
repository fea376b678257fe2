#pragma once

#include <QList>
#include <QString>

// The invites popover's decisions, free of widgets.

// The table area below the e-mail field: its height, its distance from the field, and whether
// the table itself is shown. It collapses to a thin strip without a gap when there are no
// invites, and otherwise grows with the rows (plus one row of room) up to a scrolling maximum.
struct InvitesTableArea
{
    int height = 0;
    int top = 0;
    bool tableShown = false;

    bool operator==(const InvitesTableArea& other) const
    {
        return height == other.height && top == other.top && tableShown == other.tableShown;
    }
};
InvitesTableArea invitesTableArea(qsizetype rowCount, int rowHeight);

// The status cell of an invite: the localized text for "created" and "accepted", empty for any
// other status.
QString inviteStatusText(const QString& status);

// The send button is enabled exactly while the field holds a valid e-mail address.
bool canSendInvite(const QString& fieldText);

// A fixed column is as wide as its widest cell plus some room; only the room without rows.
int fixedColumnWidth(const QList<int>& naturalCellWidths);
