#include "prefs-window/DSPreferencesController.h"

#include <gtest/gtest.h>

TEST(PreferencesFrame, TheTopEdgeStaysAndTheWidthIsAtLeastTheMinimum)
{
    const QSize toolbar(0, 60);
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(DSPreferencesController::frameForPane(c.frame, toolbar, c.pane, c.minimumWidth), c.expected);
}
