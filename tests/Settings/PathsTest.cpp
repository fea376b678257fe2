/*
 * Checks which folders Paths chooses for home, data and logs, and which folders it agrees to use.
 * With the flag false, data and logs lie under the XDG folders or the home; with it true, they are
 * the system's folders. GetData and GetLogs also create what is missing, with mode 0700, and
 * return a path ending in a slash, or empty text when a folder belongs to another user. Tests that
 * change the umask, the user or the root folder do so in a child, which hands its findings back as
 * one string. Those that need foreign owners or a new root are skipped without root rights.
 */
#include "Platform/Platform.h"
#include "Settings/Paths.h"

#include "ChildProcess.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvanti::test::RunInChild;
using corvanti::test::ScopedEnv;
using corvanti::test::ScratchFolder;
namespace Paths = corvanti::Settings::Paths;

// Used as both user and group id. Being a plain number, it needs no account on the machine.
const uid_t kNobody = 65534;

// "dir <mode> <owner>", or "missing" / "not a directory".
std::string Describe(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a link is reported as "not a directory" even when it leads
    // to one.
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (!S_ISDIR(st.st_mode))
        return "not a directory";
    char text[64];
    // The mask drops the file type and keeps the permission bits: a mode of 040700 owned by user 0
    // becomes "dir 700 0".
    std::snprintf(text, sizeof text, "dir %o %u", static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<unsigned>(st.st_uid));
    return text;
}

// Gives the text Describe returns for a folder of this process. For user 1000, Mine(0750) is "dir
// 750 1000".
std::string Mine(mode_t mode = 0700)
{
    char text[64];
    std::snprintf(text, sizeof text, "dir %o %u", static_cast<unsigned>(mode), static_cast<unsigned>(::geteuid()));
    return text;
}

class PathsUnderHome : public ::testing::Test
{
protected:
    // Each member needs the one before it: home is built from the scratch folder, and the variable
    // takes its value from home.
    ScratchFolder scratch;
    std::string home = scratch / "home";
    ScopedEnv homeEnv{"HOME", home.c_str()};
    // Unset so that the settings of whoever runs the tests cannot redirect the folders.
    ScopedEnv noDataHome{"XDG_DATA_HOME", nullptr};
    ScopedEnv noStateHome{"XDG_STATE_HOME", nullptr};

    // Only the home itself is made, so whatever appears below it was created by the calls under
    // test or by the test.
    void SetUp() override { ASSERT_EQ(::mkdir(home.c_str(), 0755), 0); }

    // Stops one level above "corvanti", so that a test can put a folder, file or link of its own
    // there.
    void MakeDataParent() { std::filesystem::create_directories(home + "/.local/share"); }
};

TEST_F(PathsUnderHome, XdgFoldersDecideWhenAbsolute)
{
    ASSERT_EQ(::mkdir((scratch / "data").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((scratch / "state").c_str(), 0755), 0);
    struct Case
    {
        // No value leaves the variable unset, which is a different case from an empty one.
        std::optional<std::string> dataHome;
        std::optional<std::string> stateHome;
        std::string data;
        std::string logs;
    };
    // The rows cover an absolute folder with and without a final slash, which must not be doubled,
    // a relative and an empty value, which are both ignored, folders that have to be created
    // first, and unset variables.
    const Case cases[] = {
        {scratch / "data", scratch / "state/", scratch / "data/corvanti/", scratch / "state/corvanti/"},
        {"relative/data", "", home + "/.local/share/corvanti/", home + "/.local/state/corvanti/"},
        {scratch / "new/data", scratch / "new/state", scratch / "new/data/corvanti/", scratch / "new/state/corvanti/"},
        {std::nullopt, std::nullopt, home + "/.local/share/corvanti/", home + "/.local/state/corvanti/"},
    };
    for (const Case& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.dataHome ? c.dataHome->c_str() : nullptr);
        ScopedEnv state("XDG_STATE_HOME", c.stateHome ? c.stateHome->c_str() : nullptr);
        EXPECT_EQ(Paths::GetData(false), c.data);
        EXPECT_EQ(Paths::GetLogs(false), c.logs);
        // The log folder must be private even where the folder above it was made with mode 0755.
        EXPECT_EQ(Describe(c.logs), Mine());
    }
}

TEST_F(PathsUnderHome, ExistingLogFolderOfOursIsMadePrivate)
{
    // As "mkdir -p" leaves it: readable by every local user.
    const std::string logs = home + "/.local/state/corvanti";
    std::filesystem::create_directories(logs);
    // create_directories is subject to the umask, so the mode is set outright to be sure the
    // folder starts out open to others.
    ASSERT_EQ(::chmod(logs.c_str(), 0755), 0);
    EXPECT_EQ(Paths::GetLogs(false), logs + "/");
    EXPECT_EQ(Describe(logs), Mine());
}

TEST_F(PathsUnderHome, UserDirectoriesAreMadePrivate)
{
    EXPECT_EQ(Paths::GetHome(false), home);
    // This first call has to create .local as well, whose mode is checked further down.
    EXPECT_EQ(Paths::GetData(false), home + "/.local/share/corvanti/");
    EXPECT_EQ(Describe(home + "/.local/share/corvanti"), Mine());
    EXPECT_EQ(Paths::GetLogs(false), home + "/.local/state/corvanti/");
    EXPECT_EQ(Describe(home + "/.local"), Mine());
    EXPECT_EQ(Describe(home + "/.local/state"), Mine());
    EXPECT_EQ(Describe(home + "/.local/state/corvanti"), Mine());
    // A second call finds them ready.
    EXPECT_EQ(Paths::GetData(false), home + "/.local/share/corvanti/");
    EXPECT_EQ(Paths::GetLogs(false), home + "/.local/state/corvanti/");
}

TEST_F(PathsUnderHome, NoSecondSeparatorAfterTheHome)
{
    // Hides the fixture's value until the test ends.
    ScopedEnv slash("HOME", (home + "/").c_str());
    EXPECT_EQ(Paths::GetData(false), home + "/.local/share/corvanti/");
    EXPECT_EQ(Paths::GetLogs(false), home + "/.local/state/corvanti/");
}

TEST_F(PathsUnderHome, ExistingDirectoryOfOursKeepsItsMode)
{
    MakeDataParent();
    ASSERT_EQ(::mkdir((home + "/.local/share/corvanti").c_str(), 0750), 0);
    // mkdir may lose bits to the umask; chmod makes the starting mode exactly 0750.
    ASSERT_EQ(::chmod((home + "/.local/share/corvanti").c_str(), 0750), 0);
    EXPECT_EQ(Paths::GetData(false), home + "/.local/share/corvanti/");
    // A data folder that already exists keeps its mode, whereas an existing log folder is
    // tightened to 0700.
    EXPECT_EQ(Describe(home + "/.local/share/corvanti"), Mine(0750));
}

TEST_F(PathsUnderHome, RestrictiveUmaskStillGivesUsableDirectories)
{
    // The umask belongs to the whole process, so it is changed only in a child. With 0277 a folder
    // requested as 0700 comes out as 0500, in which its owner may create nothing; the expected
    // 0700 requires setting the mode after creation.
    std::string result = RunInChild([&] {
        ::umask(0277);
        std::string logs = Paths::GetLogs(false);
        return logs + " " + Describe(home + "/.local") + " " + Describe(home + "/.local/state/corvanti");
    });
    EXPECT_EQ(result, home + "/.local/state/corvanti/ " + Mine() + " " + Mine());
}

TEST_F(PathsUnderHome, FileInThePlaceIsReportedAndThePathStillReturned)
{
    MakeDataParent();
    ASSERT_TRUE(ScratchFolder::WriteFile(home + "/.local/share/corvanti", "x"));
    ::testing::internal::CaptureStderr();
    // A file in the way is reported but the path is still returned, so the caller meets the error
    // on using it. A folder of another user gives empty text instead.
    EXPECT_EQ(Paths::GetData(false), home + "/.local/share/corvanti/");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("platform: " + home + "/.local/share/corvanti is not a directory"),
              std::string::npos);
}

TEST(PathsWithoutHome, HomeFallsBackToTmp)
{
    // Unset and empty must behave alike. The cast gives both list elements one type, which the
    // loop needs.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv noHome("HOME", value);
        EXPECT_EQ(Paths::GetHome(false), "/tmp");
        EXPECT_EQ(Paths::GetHome(true), "/tmp");
    }
}

// Directories of other users: needs root to make them.
class ForeignDirectories : public PathsUnderHome
{
protected:
    void SetUp() override
    {
        // The base class makes the home first. A skip during set-up also keeps the test body from
        // running.
        PathsUnderHome::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to make directories of another user";
    }

    void MakeForeign(const std::string& path)
    {
        // Made as root and then given away; the owner, not the mode, is what the tests are about.
        ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
};

TEST_F(ForeignDirectories, ForeignDataDirectoryIsNotUsed)
{
    MakeDataParent();
    MakeForeign(home + "/.local/share/corvanti");
    ::testing::internal::CaptureStderr();
    // Empty text, not the path, so that a caller cannot write into the folder by mistake.
    EXPECT_EQ(Paths::GetData(false), "");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("platform: " + home + "/.local/share/corvanti belongs to user 65534"), std::string::npos) << err;
}

TEST_F(ForeignDirectories, ForeignDirectoryOnTheWayIsNotUsed)
{
    // Whoever owns a directory on the way can swap what lies below it.
    MakeForeign(home + "/.local");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Paths::GetLogs(false), "");
    ::testing::internal::GetCapturedStderr();
    // Nothing was created below the foreign folder, so the walk stopped there rather than at the
    // end of the path.
    EXPECT_EQ(Describe(home + "/.local/state"), "missing");
}

TEST_F(ForeignDirectories, LinkToForeignDirectoryIsNotUsed)
{
    MakeForeign(scratch / "elsewhere");
    MakeDataParent();
    ASSERT_EQ(::symlink((scratch / "elsewhere").c_str(), (home + "/.local/share/corvanti").c_str()), 0);
    ::testing::internal::CaptureStderr();
    // The link is ours but its target is not, so the owner of the target has to decide.
    EXPECT_EQ(Paths::GetData(false), "");
    ::testing::internal::GetCapturedStderr();
}

TEST_F(PathsUnderHome, LinkToOurOwnDirectoryIsUsed)
{
    ASSERT_EQ(::mkdir((scratch / "elsewhere").c_str(), 0700), 0);
    MakeDataParent();
    ASSERT_EQ(::symlink((scratch / "elsewhere").c_str(), (home + "/.local/share/corvanti").c_str()), 0);
    // The path returned is that of the link, not of the folder it leads to.
    EXPECT_EQ(Paths::GetData(false), home + "/.local/share/corvanti/");
}

// A user process: its own directories under its home; root's directories on the way are fine,
// but one it cannot write to gives the path back for the caller to fail on.
TEST_F(ForeignDirectories, UserProcessUsesItsHome)
{
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
    // The child must be able to pass through the scratch folder once it is no longer root.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home + "/.local").c_str(), 0755), 0);
    ASSERT_EQ(::chown((home + "/.local").c_str(), kNobody, kNobody), 0);
    // Left in root's hands with mode 0755, so the child may enter it but not create anything in
    // it.
    ASSERT_EQ(::mkdir((home + "/.local/state").c_str(), 0755), 0);
    std::string result = RunInChild([&] {
        // The group goes first, because a process that has given up root may no longer change it.
        // Setting the real, effective and saved ids together leaves no way back to root.
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
            return std::string("cannot become nobody");
        // Asked after the change of user, so the answer should be false and the home should be
        // used.
        bool root = corvanti::Platform::IsLaunchedAsRoot();
        ::testing::internal::CaptureStderr();
        std::string logs = Paths::GetLogs(root);
        std::string err = ::testing::internal::GetCapturedStderr();
        std::string data = Paths::GetData(root);
        return std::string(root ? "root" : "user") + "|" + data + "|" + logs + "|" +
               (err.find("cannot create") != std::string::npos ? "reported" : "silent");
    });
    // The data folder is created, since .local belongs to the child. For the logs, "corvanti"
    // cannot be made inside root's "state", so that is reported and the path comes back all the
    // same.
    EXPECT_EQ(result, "user|" + home + "/.local/share/corvanti/|" + home + "/.local/state/corvanti/|reported");
    EXPECT_EQ(Describe(home + "/.local/share/corvanti"), "dir 700 65534");
    EXPECT_EQ(Describe(home + "/.local/state/corvanti"), "missing");
}

// The system's directories and the "/tmp" fallback, in a child whose root folder is a scratch
// folder, so that the machine's own folders stay untouched.
class ChrootedPaths : public ::testing::Test
{
protected:
    ScratchFolder scratch;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to change the root folder";
        ASSERT_EQ(::mkdir((scratch / "tmp").c_str(), 01777), 0);
        // Set again because mkdir may lose bits to the umask; the sticky bit and open access are
        // those of a usual /tmp.
        ASSERT_EQ(::chmod((scratch / "tmp").c_str(), 01777), 0);
    }

    std::string InChroot(const std::function<std::string()>& body)
    {
        return RunInChild([&] {
            // Changing the root folder affects the whole process, hence the child. The move to "/"
            // matters because chroot leaves the working directory outside the new root.
            if (::chroot(scratch.Path().c_str()) != 0 || ::chdir("/") != 0)
                return std::string("no chroot");
            return body();
        });
    }
};

TEST_F(ChrootedPaths, SystemDirectories)
{
    std::string result = InChroot([] {
        bool root = corvanti::Platform::IsLaunchedAsRoot();
        std::string data = Paths::GetData(root);
        std::string logs = Paths::GetLogs(root);
        return std::string(root ? "root" : "user") + "|" + data + "|" + logs;
    });
    // Even root can be denied chroot, as in some containers, so this counts as a skip and not as a
    // failure.
    if (result == "no chroot")
        GTEST_SKIP() << "chroot is not allowed here";
    EXPECT_EQ(result, "root|/var/lib/corvanti/|/var/log/corvanti/");
    // Back in the parent the real root applies, so the child's /var/lib/corvanti is found below
    // the scratch folder. Only "tmp" was there before, so the calls made the whole path.
    EXPECT_EQ(Describe(scratch / "var/lib/corvanti"), "dir 700 0");
    EXPECT_EQ(Describe(scratch / "var/log/corvanti"), "dir 700 0");
}

TEST_F(ChrootedPaths, TmpFallbackWithoutHome)
{
    std::string result = InChroot([] {
        ::unsetenv("HOME");
        std::string data = Paths::GetData(false);
        return data + "|" + Paths::GetLogs(false);
    });
    if (result == "no chroot")
        GTEST_SKIP() << "chroot is not allowed here";
    EXPECT_EQ(result, "/tmp/.local/share/corvanti/|/tmp/.local/state/corvanti/");
    // /tmp is open to everyone, so the first folder below it must already be private.
    EXPECT_EQ(Describe(scratch / "tmp/.local"), "dir 700 0");
}

TEST_F(ChrootedPaths, TmpFallbackRefusesAnotherUsersDirectory)
{
    // Anybody can make /tmp/.local before us; such a folder must not receive our data.
    ASSERT_EQ(::mkdir((scratch / "tmp/.local").c_str(), 0777), 0);
    ASSERT_EQ(::chown((scratch / "tmp/.local").c_str(), kNobody, kNobody), 0);
    std::string result = InChroot([] {
        ::unsetenv("HOME");
        ::testing::internal::CaptureStderr();
        std::string data = Paths::GetData(false);
        std::string err = ::testing::internal::GetCapturedStderr();
        return "[" + data + "]|" + err;
    });
    if (result == "no chroot")
        GTEST_SKIP() << "chroot is not allowed here";
    // The brackets make an empty path visible. Comparing the whole text also shows that the
    // refusal is reported exactly once.
    EXPECT_EQ(result, "[]|platform: /tmp/.local belongs to user 65534, not to user 0; not used\n");
}

} // namespace
