/*
 * Checks that the passed label heads the version line, while the server line keeps the same
 * English words.
 */
#include "about/AboutText.h"

#include <gtest/gtest.h>

TEST(AboutText, ApplicationLineThenTheServerVersionWhenKnown)
{
    EXPECT_EQ(AboutVersionText("Version", "2.0", "17", ""), "Version 2.0 (17)");
    EXPECT_EQ(AboutVersionText("Version", "2.0", "17", "5.4.1"), "Version 2.0 (17)\nServer version 5.4.1");
    EXPECT_EQ(AboutVersionText("Versión", "2.0", "17", "x"), QString::fromUtf8("Versión 2.0 (17)\nServer version x"));
}
