/*
 * Exercises reading and writing of whole files through CConfigFile, against real files in a
 * temporary folder that each test creates for itself. Two rules run through the tests: a failed
 * read leaves the caller's text as it was, and a failed write leaves the old file as it was, with
 * no extra file beside it. The helpers ReadText and WriteText prepare and inspect files
 * independently of the class under test. Tests that depend on permissions or process limits run
 * their body in a child process through RunAsUser.
 */
#include "ConfigFile.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>

using control_test::ReadText;
using control_test::RunAsUser;
using control_test::TempFolder;
using control_test::WriteText;

namespace {

// The count comes back as the exit status of the shell, which can hold 0 to 255, so this suits
// small folders. Hidden files count too, and so does a leftover temporary file whose name starts
// with a dot. The result is -1 when the shell did not exit normally.
int FilesIn(const std::string& folder)
{
    const std::string command = "exit $(ls -A '" + folder + "' | wc -l)";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

TEST(ConfigFile, ReadStates)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.cfg";
    // A marker value: if it is still there after a failed read, the output was not touched.
    std::string text = "untouched";
    int error = 0;

    EXPECT_FALSE(CConfigFile(path).ReadFile(&text, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(text, "untouched");

    // An empty file is a successful read that replaces the marker with empty text, unlike the
    // missing file above.
    ASSERT_TRUE(WriteText(path, ""));
    EXPECT_TRUE(CConfigFile(path).ReadFile(&text));
    EXPECT_EQ(text, "");

    // The explicit length of 6 keeps the bytes after the NUL, where a plain conversion from the
    // literal would stop after "a". The CR LF pair and the byte 0xff show that nothing is
    // translated.
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_TRUE(WriteText(path, bytes));
    EXPECT_TRUE(CConfigFile(path).ReadFile(&text));
    EXPECT_EQ(text, bytes);

    EXPECT_FALSE(CConfigFile(path).ReadFile(nullptr));
    text = "untouched";
    EXPECT_FALSE(CConfigFile(folder.Path()).ReadFile(&text, &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(text, "untouched");
}

TEST(ConfigFile, ReadRefusesAnOversizedFile)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/big.cfg";
    // The limit is inclusive: a file of exactly MaxSize bytes is read, one byte more gives EFBIG.
    ASSERT_TRUE(WriteText(path, std::string(CConfigFile::MaxSize, 'x')));
    std::string text;
    EXPECT_TRUE(CConfigFile(path).ReadFile(&text));
    EXPECT_EQ(text.size(), CConfigFile::MaxSize);
    ASSERT_TRUE(WriteText(path, std::string(CConfigFile::MaxSize + 1, 'x')));
    int error = 0;
    EXPECT_FALSE(CConfigFile(path).ReadFile(&text, &error));
    EXPECT_EQ(error, EFBIG);
}

TEST(ConfigFile, ReadOfAFifoDoesNotBlock)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/fifo";
    // The pipe has no writer, so an ordinary blocking open for reading would wait here forever and
    // the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string text;
    EXPECT_FALSE(CConfigFile(path).ReadFile(&text));
}

// A file whose size promises more than it yields (as sysfs files do) is an error, not a part.
TEST(ConfigFile, ShortReadIsAnError)
{
    const std::string path = "/sys/devices/system/cpu/online";
    struct stat info;
    std::string content;
    // The test needs a file that yields fewer bytes than its stated size. Where the system offers
    // none at this path, it is skipped, since a full read would be correct there.
    if (::stat(path.c_str(), &info) != 0 || !ReadText(path, content) || content.size() >= static_cast<size_t>(info.st_size))
        GTEST_SKIP() << "no file here that yields less than its size";
    std::string text = "untouched";
    int error = 0;
    EXPECT_FALSE(CConfigFile(path).ReadFile(&text, &error));
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(text, "untouched");
}

TEST(ConfigFile, WriteCreatesAndReplaces)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.cfg";
    CConfigFile file(path);
    std::string text;

    EXPECT_TRUE(file.WriteFile("first, longer content"));
    ASSERT_TRUE(ReadText(path, text));
    EXPECT_EQ(text, "first, longer content");

    // The new text is shorter than the old, 6 characters against 21, so a write over the old bytes
    // without cutting the file would leave a visible tail.
    EXPECT_TRUE(file.WriteFile("second"));
    ASSERT_TRUE(ReadText(path, text));
    EXPECT_EQ(text, "second");

    EXPECT_TRUE(file.WriteFile(""));
    ASSERT_TRUE(ReadText(path, text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(file.ReadFile(&text));
    EXPECT_EQ(text, "");

    // Three writes leave just the file itself, with no temporary one next to it.
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST(ConfigFile, WriteKeepsThePermissionsOfTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.cfg";
    ASSERT_TRUE(WriteText(path, "old"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(CConfigFile(path).WriteFile("new"));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ConfigFile, WriteFailures)
{
    TempFolder folder;
    int error = 0;
    // A missing parent folder is reported and not created.
    EXPECT_FALSE(CConfigFile(folder.Path() + "/missing/f.cfg").WriteFile("x", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(CConfigFile("").WriteFile("x"));

    // The path is a folder: nothing replaces it, and the new text is not left lying around.
    const std::string sub = folder.Path() + "/sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    EXPECT_FALSE(CConfigFile(sub).WriteFile("x", &error));
    EXPECT_EQ(error, EISDIR);
    // The one entry is the folder "sub" itself.
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST(ConfigFile, UnwritableFolderKeepsTheOldContent)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.cfg";
    ASSERT_TRUE(WriteText(path, "old"));
    RunAsUser(folder.Path(), [&] {
        // The folder loses its write permission while the file keeps its own, so EACCES comes from
        // the folder: replacing the content needs write access there.
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0500), 0);
        int error = 0;
        EXPECT_FALSE(CConfigFile(path).WriteFile("new", &error));
        EXPECT_EQ(error, EACCES);
        std::string text;
        EXPECT_TRUE(CConfigFile(path).ReadFile(&text));
        EXPECT_EQ(text, "old");
        // Gives write permission back, without which an ordinary user could not delete the file
        // inside.
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
    });
}

// A full disk in the middle of the write: the old content stays whole.
TEST(ConfigFile, FailedWriteKeepsTheOldContent)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.cfg";
    ASSERT_TRUE(WriteText(path, "old content"));
    RunAsUser(folder.Path(), [&] {
        // By default this signal ends the process when a write passes the size limit. Ignored, it
        // lets the write fail with EFBIG. Both this setting and the limit stay within the child
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        // With room for 4 bytes, the 25 characters of new text cannot be stored in full.
        struct rlimit limit = {4, 4};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        int error = 0;
        EXPECT_FALSE(CConfigFile(path).WriteFile("a much longer new content", &error));
        EXPECT_EQ(error, EFBIG);
        std::string text;
        EXPECT_TRUE(CConfigFile(path).ReadFile(&text));
        EXPECT_EQ(text, "old content");
        EXPECT_EQ(FilesIn(folder.Path()), 1);
    });
}

// Readers never see a half-written file while it is being replaced.
TEST(ConfigFile, ReadersSeeOnlyWholeContents)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.cfg";
    // The two contents differ in letter and in length, so a mixture or a cut-off part equals
    // neither.
    const std::string a(64 * 1024, 'a');
    const std::string b(16 * 1024, 'b');
    // Written before the reader starts, so there is a file to read from the first pass on.
    ASSERT_TRUE(CConfigFile(path).WriteFile(a));

    std::atomic<bool> stop(false);
    std::atomic<int> reads(0), torn(0);
    std::thread reader([&] {
        CConfigFile file(path);
        std::string text;
        while (!stop) {
            if (file.ReadFile(&text)) {
                ++reads;
                if (text != a && text != b)
                    ++torn;
            }
        }
    });
    // Even passes write b and odd ones write a, so each write changes the content. The checks up
    // to the join only record failures: returning early with the thread still joinable would end
    // the program.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(CConfigFile(path).WriteFile(i % 2 ? a : b));
    // The writes may be over before the reader has been scheduled much. This gives it up to ten
    // seconds to reach 10 successful reads, because zero torn reads prove nothing without any
    // reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reads.load() < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}
