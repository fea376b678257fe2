/*
 * Starts the built corvanti program as a child process and checks the report of labelled lines it
 * prints. The fixture lays out a scratch home and preferences directory, a test writes the
 * settings file, Run launches the program with both paths in its environment, and Lines turns the
 * output into a map for the checks. StoreSettings has to come before Run, because the child gets
 * nothing but the path of the file's directory. When the tests run as root the child is moved to
 * another user, so owners and modes in the scratch folder matter.
 */
#include "Platform/ResourceFolder.h"

#include "ChildProcess.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvanti::test::ProgramResult;
using corvanti::test::RunProgram;
using corvanti::test::ScratchFolder;

// Run spells the same number out as text for setpriv; if the two differ, the child cannot enter
// the home directory SetUp gives away.
const uid_t kNobody = 65534;

// "label:   value" lines.
std::map<std::string, std::string> Lines(const std::string& out)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // The first ": " splits the line, so a value may hold further colons. In "gui_port:
        // 11235" the colon is at 8 and the value starts at 12. A repeated label keeps its last
        // value.
        std::string::size_type colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        std::string::size_type value = line.find_first_not_of(' ', colon + 1);
        lines[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return lines;
}

std::string SourceVersion()
{
    std::ifstream in(std::string(CORVANTI_TEST_SOURCE_DIR) + "/../resources/Info.json");
    Json::Value info;
    std::string errors;
    // A failed parse is recorded but does not stop the caller. On success the parts are joined
    // with a dot, so "2.1" and "7" would give "2.1.7".
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &info, &errors)) << errors;
    return info["CFBundleShortVersionString"].asString() + "." + info["CFBundleVersion"].asString();
}

// Runs the program as a user other than root (root's directories lie outside any test folder).
class Program : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    std::string home = scratch / "home";
    std::string prefs = scratch / "prefs";
    std::string program;

    void SetUp() override
    {
        // The program is looked for beside the test executable: /build/tests leads to
        // /build/corvanti.
        std::string exe = corvanti::Platform::ExecutablePath();
        program = exe.substr(0, exe.rfind('/')) + "/corvanti";
        ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
        // The child may be another user and has to pass through this folder to reach home and
        // prefs.
        ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(prefs.c_str(), 0755), 0);
        if (::geteuid() == 0) {
            // Mode 0700 shuts out everyone but the owner, and only root can give the directory
            // away. Without root the child runs as the same user and owns it already.
            ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
        }
    }

    void StoreSettings(const std::string& content)
    {
        std::string file = prefs + "/com.norwyn.corvanti.global.json";
        ASSERT_TRUE(ScratchFolder::WriteFile(file, content));
        // A strict umask could leave the file unreadable for the other user, so the mode is set
        // outright.
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }

    ProgramResult Run()
    {
        std::vector<std::string> argv;
        if (::geteuid() == 0)
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        argv.push_back(program);
        std::vector<std::string> env = {"HOME=" + home, "CORVANTI_PREFERENCES_DIR=" + prefs, "PATH=/usr/bin:/bin"};
        // Sanitizer settings are handed on by name, and only those that are set.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        return RunProgram(argv, env);
    }
};

TEST_F(Program, PrintsWhatTheRuntimeFinds)
{
    StoreSettings(R"({"gui_host": "192.0.2.7", "gui_port": 4242})");
    ProgramResult result = Run();
    ASSERT_TRUE(result.finished);
    // 126 and 127 are the usual codes for a command that cannot be executed or found. As root they
    // skip the test; otherwise they fail the next check.
    if (::geteuid() == 0 && (result.exitCode == 126 || result.exitCode == 127))
        GTEST_SKIP() << "the program cannot run as another user from here: " << result.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // A label missing from the output reads as an empty string through operator[], so its
    // comparison fails by itself.
    std::map<std::string, std::string> lines = Lines(result.out);
    std::string version = SourceVersion();
    EXPECT_EQ(lines["product version"], version);
    EXPECT_EQ(lines["user agent"], "Corvanti/" + version + " (Macintosh; Intel Mac OS X)");
    EXPECT_EQ(lines["system type"], "OSX");
    EXPECT_FALSE(lines["console user"].empty());
    EXPECT_EQ(lines["launched as root"], "no");
    EXPECT_EQ(lines["data directory"], home + "/.corvanti/");
    EXPECT_EQ(lines["log directory"], home + "/Library/Logs/Corvanti/");
    EXPECT_EQ(lines["global settings file"], prefs + "/com.norwyn.corvanti.global.json");
    EXPECT_EQ(lines["gui_host"], "192.0.2.7");
    // A number is not text: the default, not the information dictionary's fallback.
    EXPECT_EQ(lines["gui_port"], "11235");

    struct stat st;
    // SetUp made only home, so the program must have created this directory. The mask drops the
    // file type bits and leaves the permissions.
    ASSERT_EQ(::stat((home + "/.corvanti").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Program, FallsBackToTheInformationDictionary)
{
    // A port given as text is taken as it is, while the absent host comes out as 127.0.0.1.
    StoreSettings(R"({"gui_port": "5555"})");
    ProgramResult result = Run();
    ASSERT_TRUE(result.finished);
    if (::geteuid() == 0 && (result.exitCode == 126 || result.exitCode == 127))
        GTEST_SKIP() << "the program cannot run as another user from here: " << result.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> lines = Lines(result.out);
    EXPECT_EQ(lines["gui_host"], "127.0.0.1");
    EXPECT_EQ(lines["gui_port"], "5555");
}

TEST_F(Program, BrokenSettingsFileIsNoFailure)
{
    // The JSON stops after the colon, so even the key it names has no value. Both settings fall
    // back and the exit code stays 0.
    StoreSettings("{\"gui_host\": ");
    ProgramResult result = Run();
    ASSERT_TRUE(result.finished);
    if (::geteuid() == 0 && (result.exitCode == 126 || result.exitCode == 127))
        GTEST_SKIP() << "the program cannot run as another user from here: " << result.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> lines = Lines(result.out);
    EXPECT_EQ(lines["gui_host"], "127.0.0.1");
    EXPECT_EQ(lines["gui_port"], "11235");
}

} // namespace
