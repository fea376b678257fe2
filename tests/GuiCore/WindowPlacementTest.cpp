#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, CentredOverTheMainWindowAndWhollyOnScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    // A second screen to the right, below a top panel of 30.
    const QRect right(1920, 30, 1280, 994);
    const QSize prefs(400, 300);
    const struct
    {
        const char* what;
        QRect main;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"centred", QRect(500, 200, 800, 600), screen, QPoint(700, 350)},
        {"main window off the left and top edges", QRect(-700, -500, 800, 600), screen, QPoint(0, 0)},
        {"main window off the right and bottom edges", QRect(1700, 900, 800, 600), screen, QPoint(1520, 780)},
        {"main window smaller than the window", QRect(100, 100, 200, 100), screen, QPoint(0, 0)},
        {"on the second screen, under its panel", QRect(2000, -200, 600, 400), right, QPoint(2100, 30)},
        {"on the second screen, off its right edge", QRect(3000, 400, 600, 400), right, QPoint(2800, 450)},
        // Larger than the screen: its top-left corner (the title bar) stays on screen.
        {"taller than the screen", QRect(0, 0, 800, 600), QRect(0, 0, 1024, 200), QPoint(200, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centredOverMainWindow(c.main, prefs, c.available), c.expected) << c.what;
}

// A secondary window that would cover another one goes below it, else above it, else down and
// right of its corner by a title bar; wholly on screen.
TEST(WindowPlacement, ClearOfAnotherSecondaryWindow)
{
    const QRect screen(0, 0, 1024, 768);
    const QRect about(350, 300, 330, 160);
    const struct
    {
        const char* what;
        QRect placed;
        QRect other;
        QPoint expected;
    } cases[] = {
        {"apart: where it is", QRect(0, 0, 330, 260), about, QPoint(0, 0)},
        {"touching only at a corner's outside: where it is", QRect(680, 460, 330, 260), about, QPoint(680, 460)},
        {"over it: just below it", QRect(350, 250, 330, 260), about, QPoint(350, 460)},
        {"no room below: just above it", QRect(350, 400, 330, 260), QRect(350, 500, 330, 160), QPoint(350, 240)},
        {"no room below or above: down and right of its corner", QRect(350, 200, 330, 400), QRect(350, 250, 330, 300),
         QPoint(380, 280)},
        {"down and right, kept on screen", QRect(650, 200, 374, 400), QRect(700, 250, 324, 300), QPoint(650, 280)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clearOfOtherWindow(c.placed, c.other, screen, 30), c.expected) << c.what;
}
