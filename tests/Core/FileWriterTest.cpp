/*
 * Checks the exact text that the rotating file writer puts on disk: header fields at fixed widths,
 * their widening, the cut of overlong lines and the byte count. The line tests register a fresh
 * writer through LogFile, log through a Logger, then read the file back and compare it, some by
 * way of Parse. The last two tests build the writer directly and feed it through WriteTo, which
 * bypasses categories and levels. Each LogFile needs a category number of its own, because a
 * category passes its lines to all the writers added to it.
 */
#include "Core/FileWriter.h"
#include "Core/Logging.h"
#include "Core/RotatingFileWriter.h"
#include "Core/Tools.h"
#include "Core/WorkLoop.h"

#include "LogTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <ctime>
#include <future>
#include <regex>
#include <string>
#include <thread>

using corvanti::Core::Logging::Logger;
using corvanti::Core::Logging::RotatingFileWriter;
using corvanti::testing::ReadFile;
using corvanti::testing::SplitLines;
using corvanti::testing::TempFolder;
namespace Logging = corvanti::Core::Logging;

namespace {

// Local time in the writer's own form, 8 + 1 + 6 + 1 + 3 = 19 characters. Fixed widths with the
// largest unit first let two stamps be compared as strings in order of time.
std::string NowStamp()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char text[64];
    // The division drops the remainder, so 7999 microseconds give 007.
    snprintf(text, sizeof(text), "%04d%02d%02d.%02d%02d%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(now.tv_usec / 1000));
    return text;
}

struct ParsedLine
{
    std::string timestamp, level, thread, iteration, name, message;
};

// Splits a line at the fixed widths of its header; names wider than their field widen it.
::testing::AssertionResult Parse(const std::string& line, size_t nameWidth, ParsedLine& out)
{
    // For a name width of 50 this is 117, a full header with an empty message. Shorter lines are
    // turned away here, before the fixed offsets below reach past their end.
    const size_t need = 19 + 1 + 3 + 1 + 38 + 1 + 2 + 1 + nameWidth + 1;
    if (line.size() < need)
        return ::testing::AssertionFailure() << "short line: " << line;
    out.timestamp = line.substr(0, 19);
    out.level = line.substr(20, 3);
    out.thread = line.substr(24, 38);
    out.iteration = line.substr(63, 2);
    out.name = line.substr(66, nameWidth);
    out.message = line.substr(66 + nameWidth + 1);
    if (!std::regex_match(out.timestamp, std::regex("[0-9]{8}\\.[0-9]{6}\\.[0-9]{3}")))
        return ::testing::AssertionFailure() << "timestamp: " << out.timestamp;
    // A field wider than its column can push text onto these places, so the blanks confirm that
    // the offsets used above hold for this line.
    if (line[19] != ' ' || line[23] != ' ' || line[62] != ' ' || line[65] != ' ' || line[66 + nameWidth] != ' ')
        return ::testing::AssertionFailure() << "separators: " << line;
    return ::testing::AssertionSuccess();
}

// Pads in front and never cuts, as the header does with thread names: width 38 puts 27 blanks
// before the 11 characters of "line-format".
std::string RightAligned(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string LeftAligned(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A writer of its own category for each test, on a fresh file.
struct LogFile
{
    explicit LogFile(int category, int level = 5) : category(category)
    {
        // Must come before the test makes its Logger, which reads the level once when made. Level
        // 5 lets every method through, from Error to Verbose.
        Logging::SetLevel(level, category);
        // The limit of 1 << 30 bytes is far above what a test writes, so no rotation moves lines
        // out of line.log.
        Logging::AddWriter(Logging::CreateRotatingFileWriter(folder.Path(), "line", ".log", 1 << 30, 1), category);
    }
    std::vector<std::string> Lines() const { return SplitLines(ReadFile(folder.Path() / "line.log")); }
    std::string Text() const { return ReadFile(folder.Path() / "line.log"); }

    TempFolder folder;
    int category;
};

// Hands the arguments straight to one writer, so no Logger, level or category decides whether the
// line is written.
void WriteTo(Logging::Writer& writer, int level, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writer.VLog(level, name, format, args);
    va_end(args);
}

struct LevelCase
{
    int level;
    const char* word;
};

// Found by GoogleTest when it names a case; without it the struct would be shown as raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

class LineLevelWord : public ::testing::TestWithParam<LevelCase>
{
};

}

TEST_P(LineLevelWord, HeaderFieldsAtTheirWidths)
{
    const LevelCase& c = GetParam();
    // Levels -1 to 6 give categories 9409 to 9416, apart from each other and from the fixed
    // numbers of the tests below.
    LogFile file(9400 + c.level + 10);
    std::string before, after;
    // A thread of its own takes the name, so the test's main thread keeps its own. The join makes
    // both stamps and the line complete before they are read.
    std::thread([&] {
        corvanti::Core::Tools::SetThreadName("line-format");
        before = NowStamp();
        Logger("void corvanti::Test::Line::Write(int)", file.category).Log(c.level, "value %d and %s", 7, "text");
        after = NowStamp();
    }).join();

    const auto lines = file.Lines();
    ASSERT_EQ(lines.size(), 1u);
    ParsedLine parsed;
    ASSERT_TRUE(Parse(lines[0], 50, parsed));
    // All three stamps are cut to milliseconds and may be equal, hence the comparisons allow
    // equality.
    EXPECT_LE(before, parsed.timestamp);
    EXPECT_LE(parsed.timestamp, after);
    EXPECT_EQ(parsed.level, c.word);
    EXPECT_EQ(parsed.thread, RightAligned("line-format", 38));
    // The plain thread is no work loop's worker, so there is no iteration to show.
    EXPECT_EQ(parsed.iteration, "--");
    EXPECT_EQ(parsed.name, LeftAligned("Test::Line::Write", 50));
    EXPECT_EQ(parsed.message, "value 7 and text");
    EXPECT_EQ(file.Text().back(), '\n');
}

// Only errors and warnings carry a word; levels 3 to 5 leave the column blank, and anything
// outside 1 to 5 shows question marks.
INSTANTIATE_TEST_SUITE_P(Levels, LineLevelWord,
                         ::testing::Values(LevelCase{1, "ERR"}, LevelCase{2, "WAR"}, LevelCase{3, "   "},
                                           LevelCase{4, "   "}, LevelCase{5, "   "}, LevelCase{0, "???"},
                                           LevelCase{6, "???"}, LevelCase{-1, "???"}));

TEST(LineFormat, WorkerShowsItsLoopsIterationInHex)
{
    LogFile file(9431);
    auto loop = corvanti::Core::WorkLoop::Create("wl:line-test");
    loop->Launch(1);
    // Nine empty jobs on the single worker make the logging job the tenth, which the header shows
    // as 0A.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(loop->Perform([] {}));
    std::promise<void> written;
    ASSERT_TRUE(loop->Perform([&] {
        Logger("void corvanti::Test::OnLoop()", file.category).Info("tenth");
        written.set_value();
    }));
    // Perform does not wait for the job, so the promise tells when the line has been logged; the
    // limit keeps a stuck loop from hanging the test.
    ASSERT_EQ(written.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    loop->Terminate(true);

    const auto lines = file.Lines();
    ASSERT_EQ(lines.size(), 1u);
    ParsedLine parsed;
    ASSERT_TRUE(Parse(lines[0], 50, parsed));
    EXPECT_EQ(parsed.thread, RightAligned("wl:line-test", 38));
    EXPECT_EQ(parsed.iteration, "0A");
    EXPECT_EQ(parsed.message, "tenth");
}

TEST(LineFormat, LongNamesWidenTheHeader)
{
    LogFile file(9432);
    const std::string threadName(45, 't');
    const std::string loggerName(70, 'n');
    std::thread([&] {
        corvanti::Core::Tools::SetThreadName(threadName.c_str());
        Logger(loggerName.c_str(), file.category).Warning("wide");
    }).join();
    const auto lines = file.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Names of 45 and 70 characters exceed their columns of 38 and 50 and appear whole, without
    // padding. Parse would look at the wrong offsets, so everything after the 19 characters of the
    // timestamp is compared as one string.
    const std::string expected = " WAR " + threadName + " -- " + loggerName + " wide";
    EXPECT_EQ(lines[0].substr(19), expected);
}

TEST(LineFormat, LongMessageIsCutToOneLineOf16382Characters)
{
    LogFile file(9433);
    const std::string message(20000, 'm');
    Logger("void corvanti::Test::Long()", file.category).Info("%s", message.c_str());
    Logger("void corvanti::Test::Long()", file.category).Info("next");
    const std::string text = file.Text();
    const size_t end = text.find('\n');
    ASSERT_NE(end, std::string::npos);
    // The limit counts header and newline too: 117 + 16264 + 1 = 16382, so 16264 of the 20000
    // characters remain.
    EXPECT_EQ(end + 1, 16382u);
    EXPECT_EQ(text.substr(end - 3, 4), "mmm\n");
    const auto lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "next");
}

// The name alone is longer than the limit, so the line is cut within the header, yet it still ends
// in a newline.
TEST(LineFormat, OverlongHeaderLeavesNoRoomForTheMessage)
{
    LogFile file(9434);
    const std::string loggerName(17000, 'n');
    Logger(loggerName.c_str(), file.category).Info("lost");
    const std::string text = file.Text();
    ASSERT_EQ(text.size(), 16382u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("lost"), std::string::npos);
}

TEST(LineFormat, ByteCountIsTheOpenedSizePlusTheLinesWritten)
{
    TempFolder folder;
    corvanti::testing::WriteFile(folder.Path() / "count.log", std::string(123, 'x'));
    RotatingFileWriter writer(folder.Path(), "count", ".log", 1 << 20, 1);
    // Counting starts from what the file already holds; the 123 bytes are kept and new lines go
    // after them.
    EXPECT_EQ(writer.ByteCount(), 123);
    WriteTo(writer, 3, "n", "%s", "abc");
    WriteTo(writer, 3, "n", "%s", "defg");
    const std::string text = ReadFile(folder.Path() / "count.log");
    EXPECT_EQ(writer.ByteCount(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(text.substr(0, 123), std::string(123, 'x'));
}

TEST(LineFormat, UnopenableFileDropsLinesQuietly)
{
    TempFolder folder;
    // The parent folder does not exist and the writer must not create it. The limit of 10 bytes
    // would force rotations if dropped lines were counted.
    RotatingFileWriter writer(folder.Path() / "missing" / "folder", "none", ".log", 10, 2);
    EXPECT_FALSE(writer.IsOpen());
    for (int i = 0; i < 5; ++i)
        WriteTo(writer, 1, "n", "line %d", i);
    EXPECT_EQ(writer.ByteCount(), 0);
    EXPECT_EQ(writer.Rotations(), 0);
    EXPECT_FALSE(boost::filesystem::exists(folder.Path() / "missing"));
}
