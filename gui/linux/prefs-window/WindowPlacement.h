#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a secondary window of the given frame size goes: centred over its main window's frame,
// then moved so that it lies wholly inside the available area of the screen (its top-left
// corner first, should it be larger than that area), title bar included.
QPoint centredOverMainWindow(const QRect& mainFrame, const QSize& frameSize, const QRect& available);
