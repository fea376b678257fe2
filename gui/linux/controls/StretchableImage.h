#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

#include <array>

class QPainter;

// An image drawn stretched with fixed corners (in top-down coordinates): the top `topCap`
// rows and the bottom part below the stretch row keep their height, the left `leftCap`
// columns and the right part after the stretch column keep their width; only the one row
// at `topCap` and the one column at `leftCap` are stretched.
struct StretchPiece
{
    QRectF source;
    QRectF target;
};

// The nine pieces in drawing order: top-left, top-middle, top-right, bottom-left,
// bottom-middle, bottom-right, middle-left, centre, middle-right.
std::array<StretchPiece, 9> stretchablePieces(QSize image, const QRectF& target, int leftCap, int topCap);

// Draws the pieces without smoothing (hard pixel edges), skipping any piece that would be
// empty or inverted because the target is smaller than the image.
void drawStretchable(QPainter& painter, const QImage& image, const QRectF& target, int leftCap, int topCap);
