// The console user from logind's seats, read by the real sd-login library from seat files that
// each case lays out in a private mount namespace over /run/systemd.

#include "Platform/ConsoleSeats.h"
#include "Platform/Platform.h"

#include "ChildProcess.h"
#include "LogCapture.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace Platform = corvanti::Platform;
using corvanti::test::RunInChild;
using corvanti::test::ScratchFolder;
using corvanti::testing::LogCapture;

// A uid that no account has.
const uid_t kNoAccount = 54321;

struct SeatCase
{
    const char* what;
    // seat name -> the file logind keeps for it; no seats at all when empty
    std::map<std::string, std::string> seats;
    std::string expected;
};

std::string Uid(uid_t uid)
{
    return std::to_string(uid);
}

const SeatCase kSeats[] = {
    {"a desktop session on seat0", {{"seat0", "ACTIVE=c2\nACTIVE_UID=" + Uid(65534) + "\n"}}, "nobody"},
    {"root at the console", {{"seat0", "ACTIVE=c1\nACTIVE_UID=0\n"}}, "root"},
    {"a seat nobody sits at, then one with a session",
     {{"seat0", "SESSIONS=\n"}, {"seat1", "ACTIVE=c3\nACTIVE_UID=" + Uid(65534) + "\n"}}, "nobody"},
    {"a seat without an active session", {{"seat0", "SESSIONS=\n"}}, "root"},
    {"a user id without an account", {{"seat0", "ACTIVE=c4\nACTIVE_UID=" + Uid(kNoAccount) + "\n"}}, "root"},
    {"logind runs but has no seats", {{"", ""}}, "root"},
};

// Runs body in a child that sees folder as /run/systemd; "no namespace" when not allowed here.
std::string WithRunSystemd(const std::string& folder, const std::function<std::string()>& body)
{
    return RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no namespace");
        ::mkdir("/run/systemd", 0755);
        if (::mount(folder.c_str(), "/run/systemd", nullptr, MS_BIND, nullptr) != 0)
            return std::string("no namespace");
        return body();
    });
}

class ConsoleSeats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to lay out logind's folder";
    }
};

TEST_F(ConsoleSeats, TheActiveSessionOfTheFirstSeatThatHasOneDecides)
{
    for (const SeatCase& c : kSeats) {
        SCOPED_TRACE(c.what);
        ScratchFolder run;
        ASSERT_EQ(::mkdir((run / "seats").c_str(), 0755), 0);
        for (const auto& [seat, file] : c.seats) {
            if (!seat.empty()) {
                ASSERT_TRUE(ScratchFolder::WriteFile(run / ("seats/" + seat), file));
            }
        }
        const std::string result = WithRunSystemd(run.Path(), [] {
            ::testing::internal::CaptureStderr();
            const std::string user = Platform::GetConsoleUser();
            return user + "|" + ::testing::internal::GetCapturedStderr();
        });
        if (result == "no namespace")
            GTEST_SKIP() << "mount namespaces are not allowed here";
        EXPECT_EQ(result, c.expected + "|");
    }
}

// Containers and CI: no logind at all. Said once in the log, never on the standard error.
TEST_F(ConsoleSeats, WithoutSeatsTheUserIsRootAndTheLogSaysSoOnce)
{
    ScratchFolder run;
    const std::string result = WithRunSystemd(run.Path(), [] {
        const size_t mark = LogCapture::Instance().Mark();
        ::testing::internal::CaptureStderr();
        std::string users = Platform::GetConsoleUser() + "," + Platform::GetConsoleUser();
        const std::string err = ::testing::internal::GetCapturedStderr();
        std::vector<uid_t> seats;
        const bool anySeat = Platform::ReadActiveSeatUsers(seats);
        return users + "|" + err + "|" + std::to_string(LogCapture::Instance().Count("no seat", mark)) + "|" +
               (anySeat ? "seats" : "none");
    });
    if (result == "no namespace")
        GTEST_SKIP() << "mount namespaces are not allowed here";
    EXPECT_EQ(result, "root,root||1|none");
}

TEST(ConsoleUser, UserNames)
{
    EXPECT_EQ(Platform::UserName(0), "root");
    EXPECT_EQ(Platform::UserName(kNoAccount), "");
}

} // namespace
