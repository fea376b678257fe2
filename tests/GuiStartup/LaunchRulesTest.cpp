// The plain rules of the start-up: the level table, the argument that skips the setup, the
// window title.

#include "settings/LaunchArguments.h"
#include "logging/LogLevels.h"
#include "WindowTitle.h"

#include <gtest/gtest.h>

namespace {

// Names match exactly: another case or a stray space makes a name unknown, and an unknown name
// gives the same pair as "info".
TEST(LaunchRules, LevelTable)
{
    const struct
    {
        const char* name;
        // One bit for each level up to the chosen one, so the mask is (1 << coreLevel) - 1:
        // "warning" has core level 2 and mask 3.
        int guiMask;
        int coreLevel;
    } cases[] = {
        {"off", 0, 0},     {"error", 1, 1},  {"warning", 3, 2}, {"info", 7, 3},     {"debug", 15, 4},
        {"verbose", 31, 5}, {"", 7, 3},      {"Error", 7, 3},   {"DEBUG", 7, 3},    {" info", 7, 3},
        {"trace", 7, 3},   {"verbose ", 7, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogLevelsForName(QString::fromUtf8(c.name)), (LogLevels{c.guiMask, c.coreLevel})) << '"' << c.name << '"';
    }
    // A null string, unlike the empty one in the table.
    EXPECT_EQ(LogLevelsForName(QString()), (LogLevels{7, 3}));
}

TEST(LaunchRules, NoSetupOnlyAsTheFirstArgument)
{
    // Only index 1 counts: a lone "--no-setup" stands in the program name's place, and an empty
    // list has no index 1 to read.
    const struct
    {
        QStringList arguments;
        bool skips;
    } cases[] = {
        {{"corvanti", "--no-setup"}, true},
        {{"corvanti", "--no-setup", "more"}, true},
        {{"corvanti"}, false},
        {{}, false},
        {{"corvanti", "-platform", "--no-setup"}, false},
        {{"corvanti", "--no-setup=1"}, false},
        {{"corvanti", "--No-Setup"}, false},
        {{"corvanti", "no-setup"}, false},
        {{"--no-setup"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchSkipsSetup(c.arguments), c.skips) << c.arguments.join(' ').toStdString();
}

TEST(LaunchRules, WindowTitle)
{
    EXPECT_EQ(WindowTitle(false, QString()), QString("Corvanti"));
    // An account alone is not enough: the flag must be true too.
    EXPECT_EQ(WindowTitle(false, "user@example.com"), QString("Corvanti"));
    EXPECT_EQ(WindowTitle(true, QString()), QString("Corvanti"));
    // U+2068 and U+2069 isolate the account's text direction, so a right-to-left name cannot
    // reorder the rest of the title.
    EXPECT_EQ(WindowTitle(true, "user@example.com"), QString::fromUtf16(u"Corvanti - \u2068user@example.com\u2069"));
}

} // namespace
