/*
 * Checks how a button picture is cut into nine pieces and stretched over a target. The first two
 * tests compare the source and target rectangles from stretchablePieces with literal tables, in
 * the order top, bottom, middle and from left to right within each. The other two draw a picture
 * whose pixels all differ and read the canvas back to see where its pixels came from.
 * SourceCoordinate works out the expected origin by itself, without calling the tested functions.
 */
#include "controls/StretchableImage.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr int kLeftCap = 4;
constexpr int kTopCap = 12;
const QSize kImageSize(9, 25); // the buttons' pictures: right part 4 wide, bottom part 13 high

TEST(StretchableImage, SourcePiecesAreCapsStretchRowAndColumn)
{
    // With caps of 4 and 12, column 4 and row 12 are the ones that stretch. The right part leaves
    // the stretch column out, 9 - 4 - 1 = 4, but the bottom part includes the stretch row, 25 - 12
    // = 13.
    const QRectF sources[9] = {
        {0, 0, 4, 12}, {4, 0, 1, 12}, {5, 0, 4, 12},   // top
        {0, 12, 4, 13}, {4, 12, 1, 13}, {5, 12, 4, 13}, // bottom, from the stretch row down
        {0, 12, 4, 1}, {4, 12, 1, 1}, {5, 12, 4, 1},    // middle: the stretch row only
    };
    const auto pieces = stretchablePieces(kImageSize, QRectF(3, 3, 50, 40), kLeftCap, kTopCap);
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].source, sources[i]);
    }
}

TEST(StretchableImage, TargetPiecesPerTarget)
{
    struct Case
    {
        const char* name;
        QRectF target;
        QRectF pieces[9];
    };
    // The middles get what the fixed parts leave. In the second case that is 100 - 4 - 4 = 92
    // across and 30 - 12 - 13 = 5 down, starting at y = 5 + 12 = 17. In the third, 22 - 12 - 13 =
    // -3 is kept as a negative height.
    const Case cases[] = {
        {"as large as the image: no middle band, middle column 1 wide",
         {0, 0, 9, 25},
         {{0, 0, 4, 12}, {4, 0, 1, 12}, {5, 0, 4, 12},
          {0, 12, 4, 13}, {4, 12, 1, 13}, {5, 12, 4, 13},
          {0, 12, 4, 0}, {4, 12, 1, 0}, {5, 12, 4, 0}}},
        {"wider and higher, shifted: middles span x + L to x + w - R",
         {10, 5, 100, 30},
         {{10, 5, 4, 12}, {14, 5, 92, 12}, {106, 5, 4, 12},
          {10, 22, 4, 13}, {14, 22, 92, 13}, {106, 22, 4, 13},
          {10, 17, 4, 5}, {14, 17, 92, 5}, {106, 17, 4, 5}}},
        {"lower than the image: the middle band is inverted",
         {0, 0, 20, 22},
         {{0, 0, 4, 12}, {4, 0, 12, 12}, {16, 0, 4, 12},
          {0, 9, 4, 13}, {4, 9, 12, 13}, {16, 9, 4, 13},
          {0, 12, 4, -3}, {4, 12, 12, -3}, {16, 12, 4, -3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = stretchablePieces(kImageSize, c.target, kLeftCap, kTopCap);
        for (size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pieces[i].target, c.pieces[i]);
        }
    }
}

// Every pixel of the picture has its own colour, so each drawn pixel tells where it came from.
QImage CodedImage()
{
    QImage image(kImageSize, QImage::Format_ARGB32);
    // x * 20 reaches 160 and y * 10 reaches 240, so both fit in a byte and no two pixels share a
    // colour.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 20, y * 10, 77));
    }
    return image;
}

// Along one axis: the cap, the one stretch line, and the far part (right or bottom) of `far`.
int SourceCoordinate(int target, int size, int cap, int far, int imageSize)
{
    if (target < cap)
        return target;
    if (target < size - far)
        return cap;
    // Counts from the start of the far part. With size 100, far 4 and a picture 9 wide, target 96
    // gives 96 - 96 + 5 = 5, the first column after the stretch line.
    return target - (size - far) + (imageSize - far);
}

TEST(StretchableImage, DrawsEveryPixelFromItsPiece)
{
    // The second target is one row higher than the picture, so its middle band is a single row;
    // the third has the picture's own size and no band at all.
    const QRect targets[] = {QRect(0, 0, 100, 40), QRect(7, 3, 30, 26), QRect(2, 1, 9, 25)};
    const QImage image = CodedImage();
    for (const QRect& target : targets) {
        SCOPED_TRACE(target.x());
        QImage canvas(120, 60, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform); // switched off by the drawing
            drawStretchable(painter, image, target, kLeftCap, kTopCap);
        }
        int wrong = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                // Outside the target the canvas must stay fully transparent, so drawing past the
                // edge counts as wrong too.
                QRgb expected = 0;
                if (target.contains(x, y)) {
                    // The extra - 1 appears only across, because only the right part leaves out
                    // its stretch line.
                    const int sx = SourceCoordinate(x - target.x(), target.width(), kLeftCap, image.width() - kLeftCap - 1, image.width());
                    const int sy = SourceCoordinate(y - target.y(), target.height(), kTopCap, image.height() - kTopCap, image.height());
                    expected = image.pixel(sx, sy);
                }
                // ++wrong runs for each mismatch, but only the first three per target are
                // reported, which keeps a broken run readable.
                if (canvas.pixel(x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(StretchableImage, TargetSmallerThanTheImageDrawsNoInvertedPiece)
{
    QImage canvas(30, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The bottom part starts at 22 - 13 = 9 and covers rows 9 to 11 of the top cap, so canvas row
    // 10 must show picture row 12 + (10 - 9) = 13.
    drawStretchable(painter, CodedImage(), QRectF(0, 0, 20, 22), kLeftCap, kTopCap);
    painter.end();
    // The top cap and the bottom part overlap; the bottom part, drawn later, shows.
    EXPECT_EQ(canvas.pixel(0, 10), CodedImage().pixel(0, 13));
    // Row 22 is the first one below the target, so nothing may reach it.
    EXPECT_EQ(canvas.pixel(0, 22), qRgba(0, 0, 0, 0));
}

} // namespace
