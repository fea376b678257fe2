#include "Commands/Timeout.h"
#include "Core/WorkLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvanti { namespace testing {

namespace {

class TimeoutTest : public ::testing::Test
{
protected:
    void SetUp() override { loop->Launch(1); }
    void TearDown() override { loop->Terminate(true); }

    // Waits until the counter reaches count, at most seconds.
    static bool WaitCount(const std::atomic<int>& counter, int count, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (counter.load() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    boost::shared_ptr<Core::WorkLoop> loop = Core::WorkLoop::Create("wl:timeout");
};

} // namespace

TEST_F(TimeoutTest, FiresOnceAfterItsDelay)
{
    std::atomic<int> fired(0);
    control::Timeout timeout;
    EXPECT_FALSE(timeout.IsArmed());
    const auto start = std::chrono::steady_clock::now();
    timeout.Setup(loop, 30, [&] { ++fired; });
    EXPECT_TRUE(timeout.IsArmed());
    ASSERT_TRUE(WaitCount(fired, 1, 5.0));
    // The loop keeps due times in whole milliseconds: a timer may run up to 1 ms early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    loop->PerformSync([] {});
    EXPECT_EQ(fired.load(), 1);
}

TEST_F(TimeoutTest, CancelStopsIt)
{
    std::atomic<int> fired(0);
    control::Timeout timeout;
    timeout.Setup(loop, 20, [&] { ++fired; });
    timeout.Cancel();
    EXPECT_FALSE(timeout.IsArmed());
    // A later marker, due after the cancelled one would have been, proves it did not run.
    std::atomic<int> marker(0);
    control::Timeout later;
    later.Setup(loop, 60, [&] { ++marker; });
    ASSERT_TRUE(WaitCount(marker, 1, 5.0));
    EXPECT_EQ(fired.load(), 0);
    // Cancelling again, with nothing armed, is harmless.
    timeout.Cancel();
}

TEST_F(TimeoutTest, SetupAgainReplacesTheArmedTimer)
{
    std::atomic<int> first(0);
    std::atomic<int> second(0);
    control::Timeout timeout;
    timeout.Setup(loop, 20, [&] { ++first; });
    timeout.Setup(loop, 40, [&] { ++second; });
    ASSERT_TRUE(WaitCount(second, 1, 5.0));
    EXPECT_EQ(first.load(), 0);
}

TEST_F(TimeoutTest, WithoutALoopNothingIsArmed)
{
    control::Timeout timeout;
    timeout.Setup(boost::shared_ptr<Core::WorkLoop>(), 10, [] { ADD_FAILURE() << "ran without a loop"; });
    EXPECT_FALSE(timeout.IsArmed());
    timeout.Cancel();
}

} }
