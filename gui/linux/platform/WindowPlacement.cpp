/*
 * Computes where a secondary window goes in three steps: centred over the main window's frame,
 * kept inside the screen's available area, then shifted off the other secondary windows. The two
 * public helpers are pure geometry on frame rectangles; placeOverMainWindow gathers the real ones
 * and makes the move.
 */
#include "platform/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QPoint KeptInside(const QPoint& wanted, const QSize& frameSize, const QRect& available)
{
    // QRect::right() is the last pixel inside, hence the + 1: in an area 1000 wide from 0, a frame
    // 300 wide wanted at 800 goes to 999 + 1 - 300 = 700. The max comes last so that the left edge
    // wins for a frame wider than the area.
    const int x = std::max(available.left(), std::min(wanted.x(), available.right() + 1 - frameSize.width()));
    const int y = std::max(available.top(), std::min(wanted.y(), available.bottom() + 1 - frameSize.height()));
    return QPoint(x, y);
}

} // namespace

QPoint centredOverMainWindow(const QRect& mainFrame, const QSize& frameSize, const QRect& available)
{
    // The difference may be negative: a frame 600 wide over a main window 400 wide at x 100 starts
    // at 100 - 100 = 0.
    const QPoint centred(mainFrame.x() + (mainFrame.width() - frameSize.width()) / 2,
                         mainFrame.y() + (mainFrame.height() - frameSize.height()) / 2);
    return KeptInside(centred, frameSize, available);
}

QPoint clearOfOtherWindow(const QRect& placed, const QRect& other, const QRect& available, int titleBar)
{
    if (!placed.intersects(other))
        return placed.topLeft();
    // Only y changes: with the other at rows 100 to 299 and this one at 150, the shift is 300 -
    // 150, so its top lands on row 300.
    const QRect below = placed.translated(0, other.bottom() + 1 - placed.top());
    if (available.contains(below))
        return below.topLeft();
    const QRect above = placed.translated(0, other.top() - 1 - placed.bottom());
    if (available.contains(above))
        return above.topLeft();
    // At least one pixel, so that an other window without a title bar still gets an offset.
    const int step = std::max(titleBar, 1);
    return KeptInside(other.topLeft() + QPoint(step, step), placed.size(), available);
}

void placeOverMainWindow(QWidget& window)
{
    QWidget* main = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen* screen = main ? main->screen() : window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Before its first showing the window has no frame yet: the main window's stands in for it.
    const QSize decoration = main ? main->frameGeometry().size() - main->geometry().size() : QSize(0, 0);
    const QSize frameSize = window.size() + decoration;
    const QRect over = main ? main->frameGeometry() : available;
    QPoint place = centredOverMainWindow(over, frameSize, available);
    if (main && window.windowType() == Qt::Window) {
        for (const QWidget* other : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == &window || other->windowType() != Qt::Window || !other->isVisible())
                continue;
            const QRect otherFrame = other->frameGeometry();
            // The place carries over: each visible window is cleared starting from where the one
            // before left it.
            place = clearOfOtherWindow(QRect(place, frameSize), otherFrame, available, other->geometry().top() - otherFrame.top());
        }
    }
    // A window made but not yet shown (an alert placed as it shows) takes a move for its content
    // alone: its frame, still unknown, is taken to be the main window's.
    const bool frameUnknown = window.testAttribute(Qt::WA_WState_Created) && window.frameGeometry() == window.geometry();
    // With the main frame at (100, 100) and its content at (102, 130), the content is moved by a
    // further (2, 30).
    const QPoint frameOffset = main && frameUnknown ? main->geometry().topLeft() - main->frameGeometry().topLeft() : QPoint();
    window.move(place + frameOffset);
}
