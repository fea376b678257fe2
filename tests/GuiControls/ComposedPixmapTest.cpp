/*
 * Checks when drawComposed runs its paint callback and when it copies a kept picture instead. The
 * callbacks in the first two tests count their own runs, so the expected totals tell painting in
 * place, filling the picture and copying apart, while pixel checks prove that the result looks the
 * same each time. The last test compares whole canvases with a directly painted one. The fixture
 * restores the shared image folder after each test.
 */
#include "controls/ComposedPixmap.h"

#include "controls/CVImages.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ComposedPixmapTest : public ::testing::Test
{
protected:
    void TearDown() override { CVImages::setImageFolder(m_original); }

    // A folder whose image "dot" is a 4x4 square of one colour.
    static void WriteDot(const QTemporaryDir& folder, const char* colour)
    {
        QFile file(folder.filePath(QStringLiteral("dot.svg")));
        // A failed ASSERT_TRUE leaves only this helper, so the calling test would go on without a
        // dot.svg.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                              "<rect width=\"4\" height=\"4\" fill=\"")
                   + colour + "\"/></svg>");
    }

    static QImage Canvas(qreal ratio = 1.0)
    {
        // The buffer grows with the ratio while the logical area stays 40x40: at 2.0 it holds
        // 80x80 pixels.
        QImage canvas(QSize(40, 40) * ratio, QImage::Format_RGB32);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::white);
        return canvas;
    }

private:
    // Read when the fixture is constructed, before a test body can switch the folder, so TearDown
    // gets the former path.
    QString m_original = CVImages::imageFolder();
};

TEST_F(ComposedPixmapTest, PaintedInPlaceThenPicturedThenCopiedUntilTheImageFolderChanges)
{
    QTemporaryDir red;
    QTemporaryDir blue;
    WriteDot(red, "#FF0000");
    WriteDot(blue, "#0000FF");
    CVImages::setImageFolder(red.path());
    int made = 0;
    const auto dot = [&made](QPainter& painter) {
        ++made;
        painter.drawImage(QPoint(0, 0), CVImages::named(QStringLiteral("dot")));
    };
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    const QString key = QStringLiteral("test-dot-folder");
    // The squares at 2, 12 and 22 do not overlap, so each pixel check sees its own draw.
    for (int at : {2, 12, 22}) {
        drawComposed(painter, QRect(at, at, 4, 4), key, dot);
        EXPECT_EQ(canvas.pixel(at + 1, at + 1), qRgb(255, 0, 0)) << at;
    }
    // The first draw runs dot on the canvas, the second runs it again to fill the kept picture,
    // and the third copies without running it.
    EXPECT_EQ(made, 2);

    CVImages::setImageFolder(blue.path());
    drawComposed(painter, QRect(2, 2, 4, 4), key, dot);
    // The key is the same, but the new folder makes dot run again, so blue appears and not the
    // kept red.
    EXPECT_EQ(made, 3);
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(0, 0, 255));
}

TEST_F(ComposedPixmapTest, PicturedPerPixelRatioAndBypassedByAScalingPainter)
{
    int made = 0;
    const auto square = [&made](QPainter& painter) {
        ++made;
        painter.fillRect(QRect(0, 0, 4, 4), Qt::green);
    };
    const QString key = QStringLiteral("test-square-ratio");
    for (qreal ratio : {1.0, 2.0, 1.0, 2.0, 1.0, 2.0}) {
        QImage canvas = Canvas(ratio);
        QPainter painter(&canvas);
        drawComposed(painter, QRect(2, 2, 4, 4), key, square);
        painter.end();
        // pixel() counts device pixels: at ratio 2 the logical point (3, 3) is (6, 6), inside the
        // square that covers 4 to 11.
        EXPECT_EQ(canvas.pixel(QPoint(3, 3) * ratio), qRgb(0, 255, 0)) << ratio;
    }
    // Each ratio once in place, then once into its own picture.
    EXPECT_EQ(made, 4);

    QImage canvas = Canvas();
    QPainter painter(&canvas);
    painter.scale(1.5, 1.5);
    for (int i = 0; i < 3; ++i)
        drawComposed(painter, QRect(2, 2, 4, 4), QStringLiteral("test-square-scaled"), square);
    // The count goes from 4 to 7, one for each draw, so under the 1.5 scale a repeated key still
    // brings no copying.
    EXPECT_EQ(made, 7);
}

TEST_F(ComposedPixmapTest, CopyOnAnOpaqueBackgroundEqualsPaintingInPlace)
{
    CVImages::setImageFolder(QDir(QStringLiteral(CORVANTI_RESOURCE_DIR)).filePath(QStringLiteral("images")));
    const QRect frame(3, 5, 34, 30);
    const auto look = [&frame](QPainter& painter) {
        painter.fillRect(QRect(QPoint(0, 0), frame.size()), QColor(0xEE, 0xEE, 0xEE));
        painter.drawImage(QRect(1, 1, 20, 20), CVImages::named(QStringLiteral("d_button")));
        painter.setPen(Qt::darkBlue);
        painter.drawText(QRect(QPoint(0, 0), frame.size()), Qt::AlignCenter, QStringLiteral("Ag"));
    };
    QImage direct = Canvas();
    {
        QPainter painter(&direct);
        // look paints from (0, 0), so the reference moves the origin to (3, 5) itself;
        // drawComposed takes that offset from frame.
        painter.translate(frame.topLeft());
        look(painter);
    }
    // In place, then pictured, then copied: all three alike.
    for (int time = 0; time < 3; ++time) {
        QImage drawn = Canvas();
        {
            QPainter painter(&drawn);
            // The last argument is the grey that look fills first, so the ground under the text is
            // the same opaque colour in every pass.
            drawComposed(painter, frame, QStringLiteral("test-look"), look, QColor(0xEE, 0xEE, 0xEE));
        }
        EXPECT_EQ(drawn, direct) << time;
    }
}

} // namespace
