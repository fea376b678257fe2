#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a secondary window of the given frame size goes: centred over its main window's frame,
// then moved so that it lies wholly inside the available area of the screen (its top-left
// corner first, should it be larger than that area), title bar included.
QPoint centredOverMainWindow(const QRect& mainFrame, const QSize& frameSize, const QRect& available);

// Where a secondary window placed at `placed` (its frame) goes so that it leaves another one,
// shown at `other`, in sight: where it is when the two do not meet; else just below the other,
// or else just above it, where it lies wholly inside the available area; else down and right of
// the other's corner by the other's title bar (`titleBar` high), so that this stays in sight.
QPoint clearOfOtherWindow(const QRect& placed, const QRect& other, const QRect& available, int titleBar);

// Moves a secondary window that is about to be shown over its main window (its parent's window),
// by centredOverMainWindow and then clear of the main window's other secondary windows on
// screen; an alert (a dialog) stays centred. Over the screen's available area when it has no
// parent.
void placeOverMainWindow(QWidget& window);
