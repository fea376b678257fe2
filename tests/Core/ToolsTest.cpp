/*
 * Checks small helpers one by one: per-thread names and their link to the kernel's thread name,
 * the wall and monotonic clocks, Base64 encoding and error texts. The naming tests mostly work on
 * short-lived threads, because a name sticks to its thread and would otherwise carry over into
 * other tests.
 */
#include "Core/Tools.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvanti::Core::Tools;

TEST(ThreadName, LongNameIsCutTo127Characters)
{
    std::thread([] {
        SetThreadName(std::string(200, 'n').c_str());
        EXPECT_EQ(std::string(GetThreadName()), std::string(127, 'n'));
        SetThreadName("short");
        EXPECT_STREQ(GetThreadName(), "short");
    }).join();
}

TEST(ThreadName, UnnamedThreadShowsTheKernelNameAndKeepsIt)
{
    std::thread([] {
        pthread_setname_np(pthread_self(), "kernel-name");
        // The first read of an unnamed thread's name adopts the kernel's and stores it, so the
        // later change to "other" goes unnoticed.
        EXPECT_STREQ(GetThreadName(), "kernel-name");
        pthread_setname_np(pthread_self(), "other");
        EXPECT_STREQ(GetThreadName(), "kernel-name");
    }).join();
}

// Seen from outside the process (ps, top, /proc/PID/task/TID/comm) by its first 15 characters.
TEST(ThreadName, TheKernelGetsItsFirst15Characters)
{
    std::thread([] {
        char kernelName[64] = {0};
        // The first name has 6 characters and arrives whole; the second has 20 and loses its last
        // five.
        for (const char* name : {"wl:dll", "recv:127.0.0.1:11235"}) {
            SetThreadName(name);
            ASSERT_EQ(pthread_getname_np(pthread_self(), kernelName, sizeof kernelName), 0);
            EXPECT_EQ(std::string(kernelName), std::string(name).substr(0, 15));
        }
    }).join();
}

TEST(ThreadName, IsPerThread)
{
    SetThreadName("main-test");
    std::thread([] {
        SetThreadName("worker");
        EXPECT_STREQ(GetThreadName(), "worker");
    }).join();
    EXPECT_STREQ(GetThreadName(), "main-test");
}

TEST(Time, IsEpochMillisecondsAndDoesNotGoBackwards)
{
    const int64_t first = Time();
    const int64_t second = Time();
    EXPECT_GE(second, first);
    EXPECT_GT(first, 1600000000000LL);  // after September 2020
    const int64_t mono1 = MonotonicTime();
    EXPECT_GE(MonotonicTime(), mono1);
}

TEST(Base64, EncodesWithPadding)
{
    struct Case { std::string in, out; };
    // An empty expected text marks the long input, whose 136 encoded characters are checked for
    // line breaks alone, as some encoders wrap long output.
    for (const Case& c : {Case{"abc", "YWJj"}, Case{"a", "YQ=="}, Case{"ab", "YWI="},
                          Case{"user:pass", "dXNlcjpwYXNz"},
                          Case{std::string(100, 'x'), std::string()}}) {
        std::string out = "unchanged";
        ASSERT_TRUE(Base64::Encode(std::vector<uint8_t>(c.in.begin(), c.in.end()), out));
        if (!c.out.empty())
            EXPECT_EQ(out, c.out);
        else
            EXPECT_EQ(out.find('\n'), std::string::npos) << "one line without breaks";
    }
}

TEST(Base64, EmptyInputLeavesOutputAlone)
{
    std::string out = "unchanged";
    // Empty input counts as a refusal: the result is false and the caller's string keeps its old
    // text.
    EXPECT_FALSE(Base64::Encode({}, out));
    EXPECT_EQ(out, "unchanged");
}

TEST(Strerror, KnownAndUnknownNumbers)
{
    EXPECT_EQ(Compat::strerror(ENOENT), "No such file or directory");
    // The wording for an unknown number is the C library's own, so the test asks just for some
    // text.
    EXPECT_FALSE(Compat::strerror(123456).empty());
}
