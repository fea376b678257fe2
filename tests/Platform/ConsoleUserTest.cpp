#include "Platform/ConsoleSessions.h"
#include "Platform/Platform.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utmpx.h>
#include <vector>

namespace {

namespace Platform = corvanti::Platform;
using corvanti::test::ScratchFolder;

struct Entry
{
    short type;
    const char* line;
    const char* user;
};

// Writes the entries as the system writes its utmp file: one struct utmpx after another.
void WriteUtmp(const std::string& path, const std::vector<Entry>& entries)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    int pid = 100;
    for (const Entry& e : entries) {
        struct utmpx record;
        std::memset(&record, 0, sizeof record);
        record.ut_type = e.type;
        record.ut_pid = pid++;
        std::memcpy(record.ut_line, e.line, std::min(std::strlen(e.line), sizeof record.ut_line));
        std::memcpy(record.ut_user, e.user, std::min(std::strlen(e.user), sizeof record.ut_user));
        char id[16];
        std::snprintf(id, sizeof id, "%04d", pid % 10000);
        std::memcpy(record.ut_id, id, sizeof record.ut_id);
        out.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    ASSERT_TRUE(out.good());
}

const std::string kLongName(sizeof(utmpx::ut_user), 'n');

struct UserCase
{
    const char* what;
    std::vector<Entry> entries;
    std::string expected;
};

const UserCase kUsers[] = {
    {"no sessions", {}, "root"},
    {"first entry not on the console", {{USER_PROCESS, "pts/0", "bob"}, {USER_PROCESS, "tty2", "alice"}}, "alice"},
    {"local display", {{USER_PROCESS, ":0", "carol"}}, "carol"},
    {"only remote sessions", {{USER_PROCESS, "pts/1", "dave"}, {USER_PROCESS, "pts/2", "eve"}}, "root"},
    {"login prompts and ended sessions are no users",
     {{LOGIN_PROCESS, "tty1", "LOGIN"}, {DEAD_PROCESS, "tty3", "frank"}, {USER_PROCESS, "tty4", "gina"}}, "gina"},
    {"empty name does not decide", {{USER_PROCESS, "tty1", ""}, {USER_PROCESS, ":1", "hal"}}, "hal"},
    {"first console session decides", {{USER_PROCESS, "tty5", "ivy"}, {USER_PROCESS, "tty6", "joe"}}, "ivy"},
    {"name filling the whole field", {{USER_PROCESS, "tty1", kLongName.c_str()}}, kLongName},
};

TEST(ConsoleUser, FromUtmpFile)
{
    ScratchFolder scratch;
    std::string path = scratch / "utmp";
    for (const UserCase& c : kUsers) {
        SCOPED_TRACE(c.what);
        WriteUtmp(path, c.entries);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Platform::ConsoleUserFromFile(path.c_str()), c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST(ConsoleUser, SessionsKeepUtmpOrder)
{
    ScratchFolder scratch;
    std::string path = scratch / "utmp";
    WriteUtmp(path, {{USER_PROCESS, "pts/0", "bob"}, {BOOT_TIME, "~", "reboot"}, {USER_PROCESS, "tty2", "alice"}});
    std::vector<Platform::ConsoleSession> sessions;
    ASSERT_TRUE(Platform::ReadConsoleSessions(path.c_str(), sessions));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].user, "bob");
    EXPECT_EQ(sessions[0].line, "pts/0");
    EXPECT_FALSE(sessions[0].onConsole);
    EXPECT_EQ(sessions[1].user, "alice");
    EXPECT_TRUE(sessions[1].onConsole);
}

TEST(ConsoleUser, UnreadableFileGivesRootAndSaysSo)
{
    ScratchFolder scratch;
    std::string missing = scratch / "no-utmp";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Platform::ConsoleUserFromFile(missing.c_str()), "root");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "platform: Unable to get IOConsoleUsers\n");
}

TEST(ConsoleUser, ConsoleLines)
{
    const struct
    {
        const char* line;
        bool console;
    } lines[] = {
        {":0", true}, {":1", true}, {":0.0", true}, {"tty1", true}, {"tty12", true},
        {"pts/0", false}, {"tty", false}, {":", false}, {":x", false}, {"", false}, {"console", false},
    };
    for (const auto& l : lines)
        EXPECT_EQ(Platform::IsConsoleLine(l.line), l.console) << "'" << l.line << "'";
}

} // namespace
