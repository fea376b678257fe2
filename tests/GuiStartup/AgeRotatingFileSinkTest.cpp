// The application's log file rolled by age on top of spdlog's rolling by size, with a clock of
// the test's own.

#include "AgeRotatingFileSink.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <chrono>
#include <fstream>
#include <sstream>

using corvanti::test::ScratchFolder;
using namespace std::chrono_literals;

namespace {

std::string Read(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return "<missing>";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Fixture
{
    ScratchFolder folder;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point() + 1000h;

    std::string Path(int backup = 0) const
    {
        return folder / (backup == 0 ? std::string("app.log") : "app." + std::to_string(backup) + ".log");
    }

    std::unique_ptr<spdlog::logger> Logger(std::size_t maxSize, std::size_t maxFiles, std::chrono::seconds period)
    {
        auto sink = std::make_shared<AgeRotatingFileSink>(Path(), maxSize, maxFiles, period, [this] { return now; });
        auto logger = std::make_unique<spdlog::logger>("age", sink);
        logger->set_pattern("%v");
        logger->flush_on(spdlog::level::info);
        return logger;
    }
};

TEST(AgeRotatingFileSink, RollsBeforeTheFirstLineOnceThePeriodHasPassed)
{
    Fixture f;
    auto log = f.Logger(1000000, 2, 24h);
    log->info("first");
    f.now += 24h - 1s;
    log->info("second");
    EXPECT_EQ(Read(f.Path()), "first\nsecond\n");
    EXPECT_EQ(Read(f.Path(1)), "<missing>");

    f.now += 1s;
    log->info("third");
    EXPECT_EQ(Read(f.Path()), "third\n");
    EXPECT_EQ(Read(f.Path(1)), "first\nsecond\n");

    // The age counts from that roll; at most two backups stay.
    f.now += 24h;
    log->info("fourth");
    f.now += 48h;
    log->info("fifth");
    EXPECT_EQ(Read(f.Path()), "fifth\n");
    EXPECT_EQ(Read(f.Path(1)), "fourth\n");
    EXPECT_EQ(Read(f.Path(2)), "third\n");
    EXPECT_EQ(Read(f.Path(3)), "<missing>");
}

TEST(AgeRotatingFileSink, ARollBySizeStartsTheAgeAgain)
{
    Fixture f;
    auto log = f.Logger(20, 3, 24h);
    log->info("0123456789");          // 11 bytes
    f.now += 10h;
    log->info("abcdefghij");          // 22 > 20: rolled by size first
    EXPECT_EQ(Read(f.Path()), "abcdefghij\n");
    EXPECT_EQ(Read(f.Path(1)), "0123456789\n");

    f.now += 14h; // 24 h after the first line, 14 h after the roll
    log->info("x");
    EXPECT_EQ(Read(f.Path()), "abcdefghij\nx\n");
    f.now += 10h;
    log->info("y");
    EXPECT_EQ(Read(f.Path()), "y\n");
    EXPECT_EQ(Read(f.Path(1)), "abcdefghij\nx\n");
    EXPECT_EQ(Read(f.Path(2)), "0123456789\n");
}

TEST(AgeRotatingFileSink, NoPeriodNeverRollsAndAnEarlierClockDoesNotRoll)
{
    Fixture f;
    {
        auto log = f.Logger(1000000, 2, 0s);
        log->info("a");
        f.now += 10000h;
        log->info("b");
    }
    EXPECT_EQ(Read(f.Path()), "a\nb\n");

    // An existing file is continued; the age starts when it is opened.
    auto log = f.Logger(1000000, 2, 1h);
    f.now -= 5h; // the wall clock went back
    log->info("c");
    f.now += 59min;
    log->info("d");
    EXPECT_EQ(Read(f.Path()), "a\nb\nc\nd\n");
    f.now += 1min;
    log->info("e");
    EXPECT_EQ(Read(f.Path()), "e\n");
}

} // namespace
