#include "prefs-window/DSPreferencesController.h"

#include <gtest/gtest.h>

TEST(PreferencesFrame, TheTopEdgeStaysAndTheWidthIsAtLeastTheMinimum)
{
    const QSize toolbar(0, 60);
    const QRect screen(0, 0, 1024, 768);
    const struct
    {
        QRect frame;
        QSize pane;
        int minimumWidth;
        QRect expected;
    } cases[] = {
        // Tall to short: the bottom edge moves up.
        {QRect(100, 50, 400, 460), QSize(400, 200), 300, QRect(100, 50, 400, 260)},
        // Short to tall: the bottom edge moves down.
        {QRect(100, 50, 400, 260), QSize(380, 400), 300, QRect(100, 50, 380, 460)},
        // A pane narrower than the minimum width gets the minimum.
        {QRect(10, 20, 500, 300), QSize(200, 150), 320, QRect(10, 20, 320, 210)},
        // A taller pane that would reach below the screen: the window moves up as far as that needs.
        {QRect(100, 420, 320, 200), QSize(470, 380), 320, QRect(100, 328, 470, 440)},
        // Taller than the screen: its top edge stays on it.
        {QRect(100, 420, 320, 200), QSize(470, 900), 320, QRect(100, 0, 470, 960)},
        // Below the area's bottom with a short pane too: moved up, and no further.
        {QRect(100, 700, 400, 300), QSize(400, 40), 300, QRect(100, 668, 400, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DSPreferencesController::frameForPane(c.frame, toolbar, c.pane, c.minimumWidth, screen), c.expected);
}
