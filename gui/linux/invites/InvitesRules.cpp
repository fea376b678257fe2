/*
 * Works out the popover's sizes, status texts and button state from plain values, and keeps no
 * state between calls.
 */
#include "invites/InvitesRules.h"

#include "bridge/CorvantiKeys.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"

#include <algorithm>

namespace {

constexpr int kCollapsedHeight = 2;
constexpr int kMaximumHeight = 200;
constexpr int kGapAboveTable = 20;
constexpr int kColumnRoom = 10;

} // namespace

InvitesTableArea invitesTableArea(qsizetype rowCount, int rowHeight)
{
    if (rowCount <= 0)
        return {kCollapsedHeight, 0, false};
    // Computed wide: a long list of invites must not overflow the height.
    const qint64 wanted = (qint64(rowCount) + 1) * qint64(std::max(rowHeight, 0));
    // With 20 pixel rows, 9 invites want (9 + 1) * 20 = 200 and just fit; 10 want 220 and get 200,
    // so the table scrolls. The cap also makes the cast to int lossless.
    return {int(std::min<qint64>(kMaximumHeight, wanted)), kGapAboveTable, true};
}

QString inviteStatusText(const QString& status)
{
    if (status == CorvantiValue_InviteStatus_Created)
        return Localizer::localizedStringForKey(QStringLiteral("invite/status:created"));
    if (status == CorvantiValue_InviteStatus_Accepted)
        return Localizer::localizedStringForKey(QStringLiteral("invite/status:accepted"));
    return QString();
}

bool canSendInvite(const QString& fieldText)
{
    return isValidEmailAddress(fieldText);
}

int fixedColumnWidth(const QList<int>& naturalCellWidths)
{
    // Starting at 0 gives an empty list a width of 10.
    int widest = 0;
    for (int width : naturalCellWidths)
        widest = std::max(widest, width);
    return widest + kColumnRoom;
}
