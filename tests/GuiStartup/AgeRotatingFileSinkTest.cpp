// The application's log file rolled by age on top of spdlog's rolling by size, with a clock of
// the test's own.

#include "logging/AgeRotatingFileSink.h"
#include "FileText.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using corvanti::test::ScratchFolder;
using namespace std::chrono_literals;

namespace {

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
    EXPECT_EQ(FileText(f.Path()), "first\nsecond\n");
    EXPECT_EQ(FileText(f.Path(1)), "<missing>");

    f.now += 1s;
    log->info("third");
    EXPECT_EQ(FileText(f.Path()), "third\n");
    EXPECT_EQ(FileText(f.Path(1)), "first\nsecond\n");

    // The age counts from that roll; at most two backups stay.
    f.now += 24h;
    log->info("fourth");
    f.now += 48h;
    log->info("fifth");
    EXPECT_EQ(FileText(f.Path()), "fifth\n");
    EXPECT_EQ(FileText(f.Path(1)), "fourth\n");
    EXPECT_EQ(FileText(f.Path(2)), "third\n");
    EXPECT_EQ(FileText(f.Path(3)), "<missing>");
}

TEST(AgeRotatingFileSink, ARollBySizeStartsTheAgeAgain)
{
    Fixture f;
    auto log = f.Logger(20, 3, 24h);
    log->info("0123456789");          // 11 bytes
    f.now += 10h;
    log->info("abcdefghij");          // 22 > 20: rolled by size first
    EXPECT_EQ(FileText(f.Path()), "abcdefghij\n");
    EXPECT_EQ(FileText(f.Path(1)), "0123456789\n");

    f.now += 14h; // 24 h after the first line, 14 h after the roll
    log->info("x");
    EXPECT_EQ(FileText(f.Path()), "abcdefghij\nx\n");
    f.now += 10h;
    log->info("y");
    EXPECT_EQ(FileText(f.Path()), "y\n");
    EXPECT_EQ(FileText(f.Path(1)), "abcdefghij\nx\n");
    EXPECT_EQ(FileText(f.Path(2)), "0123456789\n");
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
    EXPECT_EQ(FileText(f.Path()), "a\nb\n");

    // An existing file whose beginning is not known ages from its opening.
    auto log = f.Logger(1000000, 2, 1h);
    f.now -= 5h; // the wall clock went back
    log->info("c");
    f.now += 59min;
    log->info("d");
    EXPECT_EQ(FileText(f.Path()), "a\nb\nc\nd\n");
    f.now += 1min;
    log->info("e");
    EXPECT_EQ(FileText(f.Path()), "e\n");
}

std::string LocalStamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S.000] [info] [1] ", &local);
    return text;
}

// A program restarted every day must still roll its log once a day.
TEST(AgeRotatingFileSink, AContinuedFileAgesFromItsFirstLine)
{
    Fixture f;
    f.now = std::chrono::system_clock::from_time_t(1700000000);
    const std::string earlier = LocalStamp(f.now - 23h) + "yesterday\n";
    ASSERT_TRUE(ScratchFolder::WriteFile(f.Path(), earlier));
    auto log = f.Logger(1000000, 2, 24h);
    log->info("now");
    EXPECT_EQ(FileText(f.Path()), earlier + "now\n");
    f.now += 1h;
    log->info("a day after its first line");
    EXPECT_EQ(FileText(f.Path()), "a day after its first line\n");
    EXPECT_EQ(FileText(f.Path(1)), earlier + "now\n");
}

TEST(AgeRotatingFileSink, AContinuedFileWithoutTimesAgesFromItsBirth)
{
    ScratchFolder folder;
    const std::string path = folder / "app.log";
    ASSERT_TRUE(ScratchFolder::WriteFile(path, "a line of another pattern\n"));
    struct statx info;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "the file system keeps no birth times";
    // The program starts again two hours after the file was made.
    auto sink = std::make_shared<AgeRotatingFileSink>(path, 1000000, 1, 1h,
                                                      [] { return std::chrono::system_clock::now() + 2h; });
    spdlog::logger log("age", sink);
    log.set_pattern("%v");
    log.info("rolled first");
    log.flush();
    EXPECT_EQ(FileText(path), "rolled first\n");
    EXPECT_EQ(FileText(folder / "app.1.log"), "a line of another pattern\n");
}

TEST(AgeRotatingFileSink, FilesAreTheUsersAlone)
{
    Fixture f;
    // Left readable by an earlier version; the roll moves the backups on without opening them.
    for (int backup : {0, 1, 2}) {
        ASSERT_TRUE(ScratchFolder::WriteFile(f.Path(backup), "an earlier line\n"));
        ASSERT_EQ(::chmod(f.Path(backup).c_str(), 0644), 0);
    }
    const mode_t previous = ::umask(022);
    {
        auto log = f.Logger(10, 3, 0s);
        log->info("0123456789"); // rolls by size: a new file
    }
    ::umask(previous);
    const std::string fresh = f.folder / "fresh.log";
    {
        const mode_t again = ::umask(022);
        AgeRotatingFileSink sink(fresh, 1000, 1, 0s);
        ::umask(again);
    }
    for (const std::string& path : {f.Path(), f.Path(1), f.Path(2), f.Path(3), fresh}) {
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
    }
}

enum class Found { LinkToAFile, LinkToNothing, NamedPipe };

struct FoundCase
{
    const char* what;
    Found found;
    const char* problem;
};

const FoundCase kFoundCases[] = {
    { "a link to another file of the user's", Found::LinkToAFile, "a symbolic link, not followed" },
    { "a link to nothing yet", Found::LinkToNothing, "a symbolic link, not followed" },
    { "a named pipe with a reader", Found::NamedPipe, "not a regular file" },
};

// What is found where the current file belongs is written to only when it is a regular file: a
// link is not followed, wherever it leads, and a pipe is not written into.
TEST(AgeRotatingFileSink, WhatIsNoRegularFileIsLeftAsFound)
{
    for (const FoundCase& c : kFoundCases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string live = folder / "app.log";
        const std::string other = folder / "other-file";
        ASSERT_TRUE(ScratchFolder::WriteFile(other, "not a log\n"));
        ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
        int reader = -1;
        switch (c.found) {
        case Found::LinkToAFile: ASSERT_EQ(::symlink(other.c_str(), live.c_str()), 0); break;
        case Found::LinkToNothing: ASSERT_EQ(::symlink((folder / "nowhere").c_str(), live.c_str()), 0); break;
        case Found::NamedPipe:
            ASSERT_EQ(::mkfifo(live.c_str(), 0644), 0);
            // So that opening it for writing cannot wait.
            reader = ::open(live.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            break;
        }
        std::string problem;
        try {
            AgeRotatingFileSink sink(live, 1000, 1, 0s);
        } catch (const spdlog::spdlog_ex& error) {
            problem = error.what();
        }
        if (reader >= 0)
            ::close(reader);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(FileText(other), "not a log\n");
        struct stat info;
        ASSERT_EQ(::stat(other.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        EXPECT_EQ(FileText(folder / "nowhere"), "<missing>");
    }
}

// Removed by hand while the program runs: the next roll makes it again rather than writing on
// into a file that has no name.
TEST(AgeRotatingFileSink, AFileRemovedWhileWrittenIsMadeAgainAtTheNextRoll)
{
    for (const std::size_t backups : {0u, 1u}) {
        SCOPED_TRACE(backups);
        ScratchFolder folder;
        const std::string live = folder / "app.log";
        auto sink = std::make_shared<AgeRotatingFileSink>(live, 14, backups, 0s);
        spdlog::logger log("removed", sink);
        log.set_pattern("%v");
        log.flush_on(spdlog::level::info);
        log.info("0123456789");
        ASSERT_EQ(::unlink(live.c_str()), 0);
        log.info("abc"); // rolled by size first
        log.info("def");
        EXPECT_EQ(FileText(live), "abc\ndef\n");
    }
}

enum class When { AtTheStart, AtARollBySize, AtTheStartThenRolledWithoutBackups };

struct SwapCase
{
    const char* what;
    When when;
    Found put;
    const char* checked;   // the checked file's text at the end
    const char* putEndsAt; // where what was put is at the end: a roll moves it on as it is
    const char* current;   // the text of the current file at the end, when it is not what was put
};

const SwapCase kSwapCases[] = {
    { "a link at the start", When::AtTheStart, Found::LinkToAFile, "0123456789\n", "app.1.log", "abc\n" },
    { "a named pipe at the start", When::AtTheStart, Found::NamedPipe, "0123456789\n", "app.1.log", "abc\n" },
    { "a link at a roll", When::AtARollBySize, Found::LinkToAFile, "abc\n", "app.log", nullptr },
    { "a named pipe at a roll", When::AtARollBySize, Found::NamedPipe, "abc\n", "app.log", nullptr },
    { "a link, then a roll without backups", When::AtTheStartThenRolledWithoutBackups, Found::LinkToAFile,
      "0123456789\n", "app.log", nullptr },
};

// Somebody who may change the folder puts a link to a file of root's alone, or a named pipe,
// where the file is, just after the file passed its checks: the lines go only into the file that
// was checked, and what was put there gets nothing, also at a roll. A roll moves it on as it is,
// or, without backups, finds it in place of the file and does not open it.
TEST(AgeRotatingFileSink, WhatIsPutInPlaceAfterTheCheckGetsNothing)
{
    for (const SwapCase& c : kSwapCases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const std::string live = folder / "app.log";
        const std::string checked = folder / "checked.log";
        const std::string secret = folder / "secret";
        ASSERT_TRUE(ScratchFolder::WriteFile(secret, "root's alone\n"));
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        int reader = -1;
        int checks = 0;
        const int swapAt = c.when == When::AtARollBySize ? 2 : 1;
        const auto swap = [&](const std::string& path) {
            if (++checks != swapAt)
                return;
            ASSERT_EQ(path, live);
            ASSERT_EQ(::rename(live.c_str(), checked.c_str()), 0);
            if (c.put == Found::LinkToAFile) {
                ASSERT_EQ(::symlink(secret.c_str(), live.c_str()), 0);
            } else {
                ASSERT_EQ(::mkfifo(live.c_str(), 0644), 0);
                reader = ::open(live.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0);
            }
        };
        const std::size_t backups = c.when == When::AtTheStartThenRolledWithoutBackups ? 0 : 1;
        {
            auto sink = std::make_shared<AgeRotatingFileSink>(live, 14, backups, 0s, &std::chrono::system_clock::now, swap);
            spdlog::logger log("swap", sink);
            log.set_pattern("%v");
            log.flush_on(spdlog::level::info);
            log.info("0123456789"); // 11 bytes
            log.info("abc");        // 15 > 14: rolled by size first
        }
        EXPECT_EQ(checks, backups == 0 ? 1 : 2);
        EXPECT_EQ(FileText(checked), c.checked);
        EXPECT_EQ(FileText(secret), "root's alone\n");
        struct stat info;
        ASSERT_EQ(::lstat((folder / c.putEndsAt).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.put == Found::LinkToAFile ? S_IFLNK : S_IFIFO);
        if (c.current) {
            EXPECT_EQ(FileText(live), c.current);
        }
        if (reader >= 0) {
            char byte;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << "the pipe got a line";
            ::close(reader);
        }
    }
}

} // namespace
