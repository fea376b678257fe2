#pragma once

class QPainter;
class QPalette;
class QRectF;

// The keyboard focus of a control the application paints itself: the highlight colour along
// the bounds' edge, and a light line inside it, so that the frame shows on a dark picture and
// on a light one alike.
void drawFocusFrame(QPainter& painter, const QRectF& bounds, const QPalette& palette);
