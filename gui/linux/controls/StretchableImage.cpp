/*
 * Splits an image and a target rectangle into nine matching pieces and draws those that have an
 * area. The sizes of the fixed parts come from the image and the caps, and the middle column and
 * row take up what the target has left.
 */
#include "controls/StretchableImage.h"

#include <QPainter>

std::array<StretchPiece, 9> stretchablePieces(QSize image, const QRectF& target, int leftCap, int topCap)
{
    const qreal width = image.width();
    const qreal height = image.height();
    const qreal left = leftCap;
    const qreal top = topCap;
    // One column is set aside for stretching, but no row is: the stretch row is also the first row
    // of the bottom part. A 10 by 8 image with caps 4 and 3 has right 5 and bottom 5.
    const qreal right = width - left - 1;
    const qreal bottom = height - top;

    // Source columns and rows: left cap, stretch column, right part; top cap, stretch row,
    // bottom part (which begins with the stretch row).
    const qreal sourceX[3] = {0, left, left + 1};
    const qreal sourceW[3] = {left, 1, right};
    const qreal sourceY[3] = {0, top, top};
    const qreal sourceH[3] = {top, 1, bottom};

    const qreal x = target.x();
    const qreal y = target.y();
    const qreal w = target.width();
    const qreal h = target.height();
    const qreal targetX[3] = {x, x + left, x + w - right};
    const qreal targetW[3] = {left, w - left - right, right};
    const qreal targetY[3] = {y, y + top, y + h - bottom};
    // Top and bottom together make the full image height, so the middle row gets h - height. With
    // that image and a 30 by 20 target at 0, the columns are 4, 21 and 5 wide and the rows 3, 12
    // and 5 high, the bottom starting at 15. At the image's own height the middle row is empty.
    const qreal targetH[3] = {top, h - height, bottom};

    // Rows in drawing order: top (0), bottom (2), middle (1).
    constexpr int rowOrder[3] = {0, 2, 1};
    std::array<StretchPiece, 9> pieces;
    for (int r = 0; r < 3; ++r) {
        const int row = rowOrder[r];
        for (int column = 0; column < 3; ++column) {
            pieces[size_t(r * 3 + column)] = {
                QRectF(sourceX[column], sourceY[row], sourceW[column], sourceH[row]),
                QRectF(targetX[column], targetY[row], targetW[column], targetH[row]),
            };
        }
    }
    return pieces;
}

void drawStretchable(QPainter& painter, const QImage& image, const QRectF& target, int leftCap, int topCap)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Mode and opacity are set outright, so the result does not depend on what the caller had set;
    // restore() gives the caller's values back.
    painter.setOpacity(1.0);
    for (const StretchPiece& piece : stretchablePieces(image.size(), target, leftCap, topCap)) {
        // A target 6 wide in the example above leaves 6 - 4 - 5 = -3 for the middle column, which
        // is skipped, and the right part then overlaps the left.
        if (piece.source.width() <= 0 || piece.source.height() <= 0 || piece.target.width() <= 0 || piece.target.height() <= 0)
            continue;
        painter.drawImage(piece.target, image, piece.source);
    }
    painter.restore();
}
