/*
 * Checks a counting semaphore: signals are stored until taken, a wait takes exactly one, and a
 * timed wait reports by its result whether it got one. Single-threaded cases pin down the
 * counting, threaded ones the blocking and waking.
 */
#include "Core/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using corvanti::Core::Semaphore;
using Clock = std::chrono::steady_clock;

TEST(Semaphore, CountsAccumulateWhenNobodyWaits)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));
    // A negative limit acts like zero: it polls and returns at once.
    EXPECT_FALSE(semaphore.Wait(-5));
}

TEST(Semaphore, UntimedWaitBlocksUntilSignalled)
{
    Semaphore semaphore;
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        semaphore.Wait();
        released = true;
    });
    // Holds however the threads are scheduled, since the count is still zero and the waiter cannot
    // get past Wait.
    EXPECT_FALSE(released.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(released.load());
}

TEST(Semaphore, TimedWaitReturnsWhenSignalled)
{
    Semaphore semaphore;
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        semaphore.Signal();
    });
    const auto start = Clock::now();
    // The limit is twice the bound checked next, so a wait that slept through the signal fails on
    // time.
    EXPECT_TRUE(semaphore.Wait(10000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    signaller.join();
}

TEST(Semaphore, TimedWaitTimesOutWithNothingTaken)
{
    Semaphore semaphore;
    const auto start = Clock::now();
    EXPECT_FALSE(semaphore.Wait(50));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    // The timed-out wait must leave no debt behind: this one signal is enough for the next wait.
    semaphore.Signal();
    EXPECT_TRUE(semaphore.Wait(0));
}

TEST(Semaphore, ManyThreadsTakeExactlyTheSignalledCounts)
{
    Semaphore semaphore;
    constexpr int kThreads = 8, kPerThread = 500;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < kThreads; ++t)
        waiters.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                semaphore.Wait();
                ++taken;
            }
        });
    // 4000 signals for 8 times 500 waits: a lost one would leave a join hanging, a surplus one
    // shows in the last poll.
    for (int i = 0; i < kThreads * kPerThread; ++i)
        semaphore.Signal();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(taken.load(), kThreads * kPerThread);
    EXPECT_FALSE(semaphore.Wait(0));
}
