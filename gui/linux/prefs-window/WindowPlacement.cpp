/*
 * Centres on each axis separately, then clamps the result into the available area.
 */
#include "prefs-window/WindowPlacement.h"

#include <algorithm>

QPoint centredOverMainWindow(const QRect& mainFrame, const QSize& frameSize, const QRect& available)
{
    const QPoint centred(mainFrame.x() + (mainFrame.width() - frameSize.width()) / 2,
                         mainFrame.y() + (mainFrame.height() - frameSize.height()) / 2);
    // QRect::right() is left + width - 1, hence the + 1; the outer max makes the left edge win.
    const int x = std::max(available.left(), std::min(centred.x(), available.right() + 1 - frameSize.width()));
    const int y = std::max(available.top(), std::min(centred.y(), available.bottom() + 1 - frameSize.height()));
    return QPoint(x, y);
}
