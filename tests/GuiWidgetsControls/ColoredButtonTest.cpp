/*
 * Checks how the coloured buttons look by painting them into images and reading single pixels.
 * Shot renders a whole button and FillColour samples its fill, while InkOfTitle lets a cell draw
 * just the title on a plain canvas to find its colour and place. The colours are compared exactly,
 * so each sample point has to lie clear of whatever else is painted near it. Widgets are created
 * here, so a QApplication must exist before the tests run.
 */
#include "controls/CVColoredButton.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// What the button itself paints, over transparency.
QImage Shot(QWidget& button)
{
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The default flags would also draw the window background, which could fill the corners and
    // hide that they are transparent.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The fill in the middle of the button, well away from the title and the border.
QColor FillColour(QWidget& button)
{
    return Shot(button).pixelColor(6, button.height() / 2);
}

TEST(ColoredButton, PaintsItsSchemesPictureForEachState)
{
    struct Case
    {
        const char* name;
        std::function<CVColoredButton*()> make;
        // Written without alpha: QColor made from a QRgb ignores it and is opaque, so 0x2F7FE0
        // equals a fully painted pixel.
        QRgb normal, pressed, disabled;
    };
    const Case cases[] = {
        {"blue", [] { return new CVBlueButton; }, 0x2F7FE0, 0x2466BF, 0x7FA3D4},
        {"gray", [] { return new CVGrayButton; }, 0xF4F4F4, 0xDEDEDE, 0xF8F8F8},
        {"device", [] { return new CVDeviceButton; }, 0xFFFFFF, 0xE8EDF4, 0xFAFAFA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buttons are made without a parent, so this pointer is their only owner.
        std::unique_ptr<CVColoredButton> button(c.make());
        button->setText(QStringLiteral("Go"));
        button->resize(120, 32);
        EXPECT_EQ(FillColour(*button), QColor(c.normal));
        button->setDown(true);
        EXPECT_EQ(FillColour(*button), QColor(c.pressed));
        // Released first, so that the disabled picture is not sampled while the button is also
        // down.
        button->setDown(false);
        button->setDisabled(true);
        EXPECT_EQ(FillColour(*button), QColor(c.disabled));
    }
}

TEST(ColoredButton, TabReachesItAndItsFocusShows)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new CVBlueButton(&window);
    button->setText(QStringLiteral("Share"));
    button->setGeometry(0, 40, 120, 32);
    window.show();
    window.activateWindow();
    // A widget gets keyboard focus only in an active window, so hasFocus() could fail without this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // Taken at x = 1, where the focus frame will be, while the field still has the focus.
    const QColor edgeWithoutFocus = Shot(*button).pixelColor(1, button->height() / 2);

    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = Shot(*button);
    EXPECT_EQ(focused.pixelColor(1, button->height() / 2), button->palette().color(QPalette::Highlight));
    EXPECT_NE(edgeWithoutFocus, focused.pixelColor(1, button->height() / 2));
    EXPECT_EQ(focused.pixelColor(6, button->height() / 2), QColor(0x2F7FE0)) << "the picture stays inside the frame";
}

TEST(ColoredButton, CornersStayRoundWhenStretched)
{
    CVBlueButton button;
    button.resize(200, 40);
    const QImage shot = Shot(button);
    EXPECT_LT(shot.pixelColor(0, 0).alpha(), 128);
    // (199, 39) is the last pixel of a 200 by 40 button, the corner opposite (0, 0).
    EXPECT_LT(shot.pixelColor(199, 39).alpha(), 128);
    EXPECT_EQ(shot.pixelColor(100, 20), QColor(0x2F7FE0));
}

// The title's colour: the pixel of the title's rectangle that differs most from the fill.
QColor InkOfTitle(const CVColoredButtonCell& cell, bool enabled, QRectF* drawn)
{
    QImage canvas(200, 40, QImage::Format_ARGB32);
    // A middle grey, so that light and dark titles both stand out from it.
    const QColor fill(0x808080);
    canvas.fill(fill);
    QPainter painter(&canvas);
    *drawn = cell.drawTitle(painter, QStringLiteral("HHHH"), QRectF(0, 0, 200, 40), enabled);
    painter.end();
    QColor ink = fill;
    int best = 0;
    // Cut to the canvas, since pixels outside it can't be read.
    const QRect area = drawn->toAlignedRect().intersected(canvas.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = canvas.pixelColor(x, y);
            // Smoothed edges mix ink and fill and so lie nearer to the fill than full ink does.
            // White differs by 3 * 127 = 381, and 0x353535 by 3 * 75 = 225.
            const int distance = std::abs(pixel.red() - fill.red()) + std::abs(pixel.green() - fill.green()) + std::abs(pixel.blue() - fill.blue());
            if (distance > best) {
                best = distance;
                ink = pixel;
            }
        }
    }
    return ink;
}

TEST(ColoredButton, TitleIsCentredInTheSchemesColour)
{
    QRectF drawn;
    EXPECT_EQ(InkOfTitle(CVBlueButtonCell(), true, &drawn), QColor(0xFFFFFF));
    // The title was given the whole 200 by 40 canvas, whose centre is (100, 20).
    EXPECT_NEAR(drawn.center().x(), 100.0, 0.01);
    EXPECT_NEAR(drawn.center().y(), 20.0, 0.01);
    EXPECT_EQ(InkOfTitle(CVBlueButtonCell(), false, &drawn), QColor(0xDCDCDC));
    EXPECT_EQ(InkOfTitle(CVGrayButtonCell(), true, &drawn), QColor(0x353535));
    EXPECT_EQ(InkOfTitle(CVDeviceButtonCell(), false, &drawn), QColor(0xACACAC));
}

TEST(ColoredButton, NeverHintsLowerThanItsPicture)
{
    CVGrayButton button;
    button.setText(QStringLiteral("Cancel"));
    EXPECT_GE(button.sizeHint().height(), 25);
}

} // namespace
