#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a secondary window of the given frame size goes: centred over its main window's frame,
// then moved so that it lies wholly inside the available area of the screen (its top-left
// corner first, should it be larger than that area), title bar included.
QPoint centredOverMainWindow(const QRect& mainFrame, const QSize& frameSize, const QRect& available);

// Moves a secondary window that is about to be shown over its main window (its parent's window),
// by centredOverMainWindow; over the screen's available area when it has no parent.
void placeOverMainWindow(QWidget& window);
