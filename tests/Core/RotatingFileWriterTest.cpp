/*
 * Drives a size-limited log writer against real files in a temporary folder and checks where the
 * bytes end up. WriteTo feeds it fixed-length lines made by Message, so a test can compute ahead
 * which line passes the limit and compare the writer's byte and rotation counters with the files
 * on disk. Rotation is checked after a line, at opening and under competing threads. The last
 * tests look at file permissions, for which they change the process-wide umask and put it back.
 */
#include "Core/RotatingFileWriter.h"
#include "Core/Tools.h"

#include "LogTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using corvanti::Core::Logging::RotatingFileWriter;
using corvanti::testing::ReadFile;
using corvanti::testing::SplitLines;
using corvanti::testing::TempFolder;
using corvanti::testing::WriteFile;
namespace fs = boost::filesystem;

namespace {

// Turns a variadic call into the va_list that VLog takes.
void WriteTo(RotatingFileWriter& writer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writer.VLog(3, "Test::Rotate", format, args);
    va_end(args);
}

// Every line of a 100-character message is this long: the fixed header (thread names
// in these tests fit their 38 columns), the message and the line end.
constexpr int kHeaderLength = 19 + 1 + 3 + 1 + 38 + 1 + 2 + 1 + 50 + 1;
// 117 for the header, 100 for the message and 1 for the line end: 218 bytes. The limits in these
// tests rest on this number, so a change of the header's layout must be followed here.
constexpr int kLineLength = kHeaderLength + 100 + 1;

std::string Message(int number)
{
    std::string text = "line " + std::to_string(number) + " ";
    return text + std::string(100 - text.size(), '.');
}

class RotationWithBackups : public ::testing::TestWithParam<int>
{
};

}

TEST_P(RotationWithBackups, CrossingLineGoesIntoTheNewestBackup)
{
    const int backups = GetParam();
    TempFolder folder;
    // Each old backup holds its own number, so the shift can be read from the contents afterwards.
    for (int i = 1; i <= backups; ++i)
        WriteFile(folder.Path() / ("app." + std::to_string(i) + ".log"), "old " + std::to_string(i) + "\n");
    RotatingFileWriter writer(folder.Path(), "app", ".log", 1000, backups);
    ASSERT_EQ(writer.CurrentPath(), folder.Path() / "app.log");
    // Asked for even when fewer than two backups are kept: the path follows from the number, not
    // from a file being there.
    ASSERT_EQ(writer.BackupPath(2), folder.Path() / "app.2.log");

    // Four lines stay below 1000 bytes, the fifth crosses.
    for (int i = 1; i <= 4; ++i)
        WriteTo(writer, "%s", Message(i).c_str());
    ASSERT_EQ(writer.Rotations(), 0);
    ASSERT_EQ(writer.ByteCount(), 4 * kLineLength);
    // Brings the count from 872 to 1090 bytes.
    WriteTo(writer, "%s", Message(5).c_str());
    EXPECT_EQ(writer.Rotations(), 1);
    EXPECT_EQ(writer.ByteCount(), 0);
    EXPECT_EQ(ReadFile(writer.CurrentPath()), "");

    // With no backups the five lines are dropped: the current file is emptied and no copy of them
    // is kept.
    if (backups == 0) {
        EXPECT_FALSE(fs::exists(writer.BackupPath(1)));
    } else {
        const auto lines = SplitLines(ReadFile(writer.BackupPath(1)));
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_NE(lines.back().find(Message(5)), std::string::npos);
    }
    // With three backups, "old 1" is now in number 2 and "old 2" in number 3, while "old 3" fell
    // off the end.
    for (int i = 2; i <= backups; ++i)
        EXPECT_EQ(ReadFile(writer.BackupPath(i)), "old " + std::to_string(i - 1) + "\n") << i;
    EXPECT_FALSE(fs::exists(writer.BackupPath(backups + 1)));

    // Later lines go to the emptied current file.
    WriteTo(writer, "%s", Message(6).c_str());
    EXPECT_EQ(SplitLines(ReadFile(writer.CurrentPath())).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backups, RotationWithBackups, ::testing::Values(0, 1, 2, 3));

TEST(Rotation, CountEqualToTheMaximumDoesNotRotateAfterALine)
{
    TempFolder folder;
    RotatingFileWriter writer(folder.Path(), "edge", ".log", 2 * kLineLength, 2);
    WriteTo(writer, "%s", Message(1).c_str());
    // Two lines make exactly the limit of 436 bytes. The comparison after a line is strict, so it
    // takes the third, at 654, to rotate, and that line ends up in the backup with the other two.
    WriteTo(writer, "%s", Message(2).c_str());
    EXPECT_EQ(writer.ByteCount(), 2 * kLineLength);
    EXPECT_EQ(writer.Rotations(), 0);
    WriteTo(writer, "%s", Message(3).c_str());
    EXPECT_EQ(writer.Rotations(), 1);
    EXPECT_EQ(SplitLines(ReadFile(writer.BackupPath(1))).size(), 3u);
}

namespace {

struct OpeningCase
{
    size_t existing;
    bool rotates;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a case's parameter; it has
// to stay in the namespace of OpeningCase.
void PrintTo(const OpeningCase& c, std::ostream* os)
{
    *os << c.existing << " bytes";
}

class RotationAtOpening : public ::testing::TestWithParam<OpeningCase>
{
};

}

// At opening, reaching the limit is already enough, unlike after a line: 999 bytes stay and go on
// being counted, 1000 are moved away before anything is written.
TEST_P(RotationAtOpening, ExistingFileOfAtLeastTheMaximumRotatesBeforeTheFirstLine)
{
    const OpeningCase& c = GetParam();
    TempFolder folder;
    const std::string existing(c.existing, 'e');
    WriteFile(folder.Path() / "big.log", existing);
    RotatingFileWriter writer(folder.Path(), "big", ".log", 1000, 1);
    EXPECT_EQ(writer.Rotations(), c.rotates ? 1 : 0);
    if (!c.rotates) {
        EXPECT_FALSE(fs::exists(writer.BackupPath(1)));
        EXPECT_EQ(writer.ByteCount(), static_cast<int64_t>(c.existing));
        EXPECT_EQ(ReadFile(writer.CurrentPath()), existing);
        return;
    }
    EXPECT_EQ(ReadFile(writer.BackupPath(1)), existing);
    EXPECT_EQ(writer.ByteCount(), 0);
    WriteTo(writer, "%s", "first");
    const std::string current = ReadFile(writer.CurrentPath());
    EXPECT_EQ(SplitLines(current).size(), 1u);
    // The six characters compared are the message and its line end; the header stands before them.
    EXPECT_EQ(current.substr(current.size() - 6), "first\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, RotationAtOpening,
                         ::testing::Values(OpeningCase{0, false}, OpeningCase{999, false}, OpeningCase{1000, true},
                                           OpeningCase{5000, true}));

TEST(Rotation, ConcurrentCrossingRotatesOnce)
{
    // Many threads cross the limit together; each crossing must rotate once, so every
    // backup holds more than the maximum and no line is lost while backups are left.
    TempFolder folder;
    // It takes 21 lines of 218 bytes to pass 4360, so the 4800 lines make 228 rotations with 12
    // lines left over, well within the 400 backups.
    const int maxSize = 20 * kLineLength;
    const int backups = 400;
    const int threads = 8;
    const int linesPerThread = 600;
    RotatingFileWriter writer(folder.Path(), "race", ".log", maxSize, backups);

    // Start gate: the threads spin until the last one has arrived, so that they begin writing at
    // nearly the same moment.
    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            corvanti::Core::Tools::SetThreadName("rotation-race");
            ++ready;
            while (ready.load() < threads) {
            }
            for (int i = 0; i < linesPerThread; ++i)
                WriteTo(writer, "%s", Message(t * linesPerThread + i).c_str());
        });
    }
    for (auto& thread : writers)
        thread.join();

    const int rotations = writer.Rotations();
    ASSERT_GT(rotations, 0);
    // Were the backups used up, the oldest lines would be gone and the total below could not come
    // out.
    ASSERT_LT(rotations, backups);
    size_t total = SplitLines(ReadFile(writer.CurrentPath())).size();
    for (int i = 1; i <= rotations; ++i) {
        ASSERT_TRUE(fs::exists(writer.BackupPath(i))) << i;
        // A second rotation for the same crossing would leave a short or empty file here.
        EXPECT_GT(fs::file_size(writer.BackupPath(i)), static_cast<uintmax_t>(maxSize)) << "backup " << i;
        total += SplitLines(ReadFile(writer.BackupPath(i))).size();
    }
    EXPECT_FALSE(fs::exists(writer.BackupPath(rotations + 1)));
    EXPECT_EQ(total, static_cast<size_t>(threads * linesPerThread));
}

TEST(RotatingFileWriterMode, FilesAreTheUsersAloneWhateverTheUmask)
{
    TempFolder folder;
    // Under this umask a file created with the usual 0666 ends up as 0644, so 0600 has to come
    // from the writer itself.
    const mode_t previous = ::umask(022);
    {
        RotatingFileWriter writer(folder.Path(), "app", ".log", 1000, 1);
        for (int i = 1; i <= 5; ++i)
            WriteTo(writer, "%s", Message(i).c_str());
        ASSERT_EQ(writer.Rotations(), 1);
    }
    ::umask(previous);
    for (const char* name : {"app.log", "app.1.log"}) {
        struct stat info;
        ASSERT_EQ(::stat((folder.Path() / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
}

// lstat looks at a link and not at its target. A failed call gives 0, which matches none of the
// modes expected below.
unsigned ModeOf(const fs::path& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

// Files of the log found readable by others (an earlier version's, or made by "touch") are
// taken back, those the rotation moves on too; other files, links and other users' files are
// left alone.
TEST(RotatingFileWriterMode, FoundLogFilesBecomeTheUsersAlone)
{
    TempFolder folder;
    const mode_t previous = ::umask(022);
    for (const char* name : {"app.log", "app.1.log", "app.2.log", "app.12.log", "app.x.log", "other.log"})
        WriteFile(folder.Path() / name, "an earlier line\n");
    WriteFile(folder.Path() / "target", "not a log\n");
    // A link under a backup's name: a change of mode that followed it would show on the target.
    fs::create_symlink(folder.Path() / "target", folder.Path() / "app.3.log");
    // Giving a file to another user needs root, so that part is left out for ordinary users.
    const bool root = ::geteuid() == 0;
    if (root) {
        WriteFile(folder.Path() / "app.4.log", "another user's\n");
        ASSERT_EQ(::chown((folder.Path() / "app.4.log").c_str(), 65534, 65534), 0);
    }
    {
        RotatingFileWriter writer(folder.Path(), "app", ".log", 1000, 5);
        // The 16 bytes found and five lines make 1106, hence one rotation, which moves the current
        // file and backups 1 to 4 on by one.
        for (int i = 1; i <= 5; ++i)
            WriteTo(writer, "%s", Message(i).c_str());
        ASSERT_EQ(writer.Rotations(), 1);
    }
    ::umask(previous);
    // By now app.3.log is the former app.2.log, the link having moved on to number 4. app.12.log
    // lies beyond the five backups kept but still counts as a file of this log.
    for (const char* name : {"app.log", "app.1.log", "app.2.log", "app.3.log", "app.12.log"})
        EXPECT_EQ(ModeOf(folder.Path() / name), 0600u) << name;
    for (const char* name : {"app.x.log", "other.log", "target"})
        EXPECT_EQ(ModeOf(folder.Path() / name), 0644u) << name;
    if (root) {
        EXPECT_EQ(ModeOf(folder.Path() / "app.5.log"), 0644u);
    }
}
