// What the file writer finds where its current file belongs: only a regular file is written to.
// A link is not followed, wherever it leads, and nothing else is written into or waited on.
#include "Core/RotatingFileWriter.h"

#include "LogTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdarg>
#include <functional>
#include <string>

using corvanti::Core::Logging::RotatingFileWriter;
using corvanti::testing::ReadFile;
using corvanti::testing::TempFolder;
using corvanti::testing::WriteFile;
namespace fs = boost::filesystem;

namespace {

void Write(RotatingFileWriter& writer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writer.VLog(3, "Test::Live", format, args);
    va_end(args);
}

void WriteTo(RotatingFileWriter& writer, const std::string& line)
{
    Write(writer, "%s", line.c_str());
}

struct Found
{
    mode_t type;   // as lstat tells it
    mode_t mode;
};

Found Lstat(const fs::path& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return { 0, 0 };
    return { info.st_mode & S_IFMT, info.st_mode & 07777 };
}

// A file of the user's, readable by all, that is no log of ours.
fs::path MakeOtherFile(const fs::path& folder)
{
    const fs::path other = folder / "other-file";
    WriteFile(other, "not a log\n");
    ::chmod(other.c_str(), 0644);
    return other;
}

struct FoundCase
{
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& live)> make;
    mode_t type;
    const char* problem;
};

const FoundCase kFoundCases[] = {
    { "a link to another file of the user's",
      [](const fs::path& folder, const fs::path& live) { fs::create_symlink(MakeOtherFile(folder), live); }, S_IFLNK,
      "a symbolic link, not followed" },
    { "a link to nothing yet", [](const fs::path& folder, const fs::path& live) { fs::create_symlink(folder / "nowhere", live); },
      S_IFLNK, "a symbolic link, not followed" },
    { "a named pipe", [](const fs::path&, const fs::path& live) { ASSERT_EQ(::mkfifo(live.c_str(), 0644), 0); }, S_IFIFO,
      "not a regular file" },
};

// What the writer says on the standard error stream: one line naming the file and why it is not
// written, else nothing.
std::string RefusalLine(const fs::path& live, const char* problem)
{
    return "log: " + live.string() + " not written: " + problem + "\n";
}

TEST(LiveLogFile, WhatIsNoRegularFileIsLeftAsFound)
{
    for (const FoundCase& c : kFoundCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path live = folder.Path() / "app.log";
        ASSERT_NO_FATAL_FAILURE(c.make(folder.Path(), live));
        ::testing::internal::CaptureStderr();
        {
            RotatingFileWriter writer(folder.Path(), "app", ".log", 1000, 1);
            EXPECT_FALSE(writer.IsOpen());
            WriteTo(writer, "a line");
            WriteTo(writer, "another line");
            EXPECT_EQ(writer.ByteCount(), 0);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), RefusalLine(live, c.problem));
        EXPECT_EQ(Lstat(live).type, c.type);
        if (fs::exists(folder.Path() / "other-file")) {
            EXPECT_EQ(ReadFile(folder.Path() / "other-file"), "not a log\n");
            EXPECT_EQ(Lstat(folder.Path() / "other-file").mode, 0644u);
        }
        EXPECT_FALSE(fs::exists(folder.Path() / "nowhere"));
    }
}

// Without backups a rotation begins the same file anew: a link put in its place meanwhile is not
// followed to empty what it leads to.
TEST(LiveLogFile, ALinkInPlaceOfTheFileAtARotationIsNotFollowed)
{
    TempFolder folder;
    const fs::path live = folder.Path() / "app.log";
    const fs::path other = MakeOtherFile(folder.Path());
    RotatingFileWriter writer(folder.Path(), "app", ".log", 1000, 0);
    WriteTo(writer, "before");
    ASSERT_TRUE(writer.IsOpen());
    fs::remove(live);
    fs::create_symlink(other, live);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 8 && writer.Rotations() == 0; ++i)
        WriteTo(writer, std::string(200, 'x'));
    WriteTo(writer, "after");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), RefusalLine(live, "a symbolic link, not followed"));
    ASSERT_EQ(writer.Rotations(), 1);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ReadFile(other), "not a log\n");
    EXPECT_EQ(Lstat(other).mode, 0644u);
    EXPECT_EQ(Lstat(live).type, static_cast<mode_t>(S_IFLNK));
}

// A file of its own is still emptied by a rotation without backups.
TEST(LiveLogFile, ARotationWithoutBackupsBeginsTheFileAnew)
{
    TempFolder folder;
    RotatingFileWriter writer(folder.Path(), "app", ".log", 1000, 0);
    for (int i = 0; i < 8 && writer.Rotations() == 0; ++i)
        WriteTo(writer, std::string(200, 'x'));
    ASSERT_EQ(writer.Rotations(), 1);
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(writer.ByteCount(), 0);
    EXPECT_EQ(ReadFile(folder.Path() / "app.log"), "");
    WriteTo(writer, "after");
    EXPECT_NE(ReadFile(folder.Path() / "app.log").find("after"), std::string::npos);
}

} // namespace
