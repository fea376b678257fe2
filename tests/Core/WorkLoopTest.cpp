/*
 * Exercises a queue of operations run by worker threads: their order, timers, cancelling,
 * synchronous calls, stopping and the log texts of a stop. Most tests first park the single worker
 * inside an operation, so that the queue can be filled and inspected without it changing, and then
 * let the worker go and watch what runs. Operations report through atomics or a locked Trace,
 * which the test polls with WaitUntil. WorkLoopTestAccess opens the loop's internal data for the
 * tests that replace its clock, count its queue or read its wake-up semaphore.
 */
#include "Core/Logging.h"
#include "Core/Semaphore.h"
#include "Core/Tools.h"
#include "Core/WorkLoop.h"
#include "Core/WorkLoopData.h"

#include "LogTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanti { namespace Core {
// The reference points into the loop and must not be used after the loop is gone.
struct WorkLoopTestAccess
{
    static WorkLoop::Data& Of(WorkLoop& loop) { return *loop.m_data; }
};
} }

using corvanti::Core::Semaphore;
using corvanti::Core::WorkLoop;
using corvanti::Core::WorkLoopTestAccess;
using corvanti::testing::CaptureWriter;
using std::chrono::milliseconds;
using Ms = boost::chrono::milliseconds;

namespace {

// A bound for tests that would otherwise hang, not a time that anything is expected to take.
constexpr long long kGuardMs = 30000;

// Tries the condition before looking at the clock, so one that already holds returns true without
// sleeping. The condition runs on the calling thread while workers are busy, so what it reads has
// to be atomic or locked.
template <typename Condition>
bool WaitUntil(Condition condition, long long limitMs = kGuardMs)
{
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// A loop with one worker and a way to hold that worker inside an operation.
class WorkLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loop = WorkLoop::Create("wl:test");
        loop->Launch(1);
        ASSERT_TRUE(loop->IsActive());
    }
    void TearDown() override
    {
        // The worker must be let go first: Terminate joins it, and a worker still held would never
        // finish.
        Release();
        loop->Terminate(true);
    }

    // Blocks the worker until Release().
    void Hold()
    {
        // Returns once the worker is inside the operation, so what is queued afterwards stays
        // queued and the holding operation no longer counts as queued. Usable once per test: after
        // the first Release, releasedOnce stays set and a second Hold would not be let go.
        ASSERT_TRUE(loop->Perform([this] {
            entered.Signal();
            released.Wait();
        }));
        ASSERT_TRUE(entered.Wait(kGuardMs)) << "the worker never took the holding operation";
    }
    void Release()
    {
        // Both a test and TearDown may call this; the exchange lets a single signal through.
        if (!releasedOnce.exchange(true))
            released.Signal();
    }
    size_t Queued() { return WorkLoopTestAccess::Of(*loop).QueuedCount(); }
    // Runs nothing but waits for every operation queued so far that is due at once.
    void Drain() { ASSERT_TRUE(loop->PerformSync([] {})); }

    boost::shared_ptr<WorkLoop> loop;
    Semaphore entered;
    Semaphore released;
    std::atomic<bool> releasedOnce{false};
};

// Records the order in which operations ran.
struct Trace
{
    // Operations add on a worker while the test polls Values, which therefore hands out a copy
    // made under the lock.
    void Add(int value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(value);
    }
    std::vector<int> Values()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values;
    }
    std::mutex mutex;
    std::vector<int> values;
};

}

TEST(WorkLoopOrder, OperationsDueAtOnceComeFirstThenByDueTimeThenById)
{
    using Operation = WorkLoop::Data::Operation;
    struct Case
    {
        Operation a, b;
        bool aFirst;
    };
    const Case cases[] = {
        {{1, 0}, {2, 0}, true},      // at once: by id
        {{2, 0}, {1, 0}, false},
        {{9, 0}, {1, 5}, true},      // at once before timed
        {{1, 5}, {9, 0}, false},
        {{9, 5}, {1, 7}, true},      // timed: by due time
        {{1, 7}, {9, 5}, false},
        {{3, 7}, {4, 7}, true},      // equal due: by id
        {{4, 7}, {3, 7}, false},
        {{4, 7}, {4, 7}, false},     // never before itself
    };
    // A due value of 0 means at once and sorts before any timed operation, whatever the ids: id 9
    // at once comes before id 1 due at 5. An operation is not before itself, as an ordered
    // container requires of its comparison.
    WorkLoop::Data::Before before;
    for (const Case& c : cases)
        EXPECT_EQ(before(c.a, c.b), c.aFirst) << c.a.id << "@" << c.a.due << " vs " << c.b.id << "@" << c.b.due;
}

TEST_F(WorkLoopTest, QueuedAtOnceRunBeforeATimedZeroDelayInQueueOrder)
{
    Trace trace;
    Hold();
    // Even a zero delay gets a real due time, the current one, and so sorts behind the three
    // operations queued after it.
    ASSERT_NE(loop->PerformAfter(Ms(0), [&] { trace.Add(4); }), 0u);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(loop->Perform([&trace, i] { trace.Add(i); }));
    Release();
    ASSERT_TRUE(WaitUntil([&] { return trace.Values().size() == 4; }));
    EXPECT_EQ(trace.Values(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(WorkLoopTest, TimedOperationsRunByDueTime)
{
    Trace trace;
    // With the worker held, the three timers are in the queue together before any can run, so
    // queueing order cannot pass for due order.
    Hold();
    ASSERT_NE(loop->PerformAfter(Ms(60), [&] { trace.Add(3); }), 0u);
    ASSERT_NE(loop->PerformAfter(Ms(20), [&] { trace.Add(1); }), 0u);
    ASSERT_NE(loop->PerformAfter(Ms(40), [&] { trace.Add(2); }), 0u);
    Release();
    ASSERT_TRUE(WaitUntil([&] { return trace.Values().size() == 3; }));
    EXPECT_EQ(trace.Values(), (std::vector<int>{1, 2, 3}));
}

TEST_F(WorkLoopTest, TimedOperationNeverRunsEarly)
{
    std::atomic<int64_t> ranAt{0};
    // Read before queueing, so that the measured span can only come out longer than the true
    // delay, never shorter.
    const int64_t queuedAt = corvanti::Core::Tools::MonotonicTime();
    ASSERT_NE(loop->PerformAfter(Ms(100), [&] { ranAt = corvanti::Core::Tools::MonotonicTime(); }), 0u);
    ASSERT_TRUE(WaitUntil([&] { return ranAt.load() != 0; }));
    EXPECT_GE(ranAt.load() - queuedAt, 100);
}

TEST_F(WorkLoopTest, TimedOperationWaitsWhileOperationsDueAtOnceKeepArriving)
{
    // A chain of operations due at once, each queueing the next, keeps the set non-empty
    // at the front well past the timed operation's due time.
    std::atomic<bool> chainDone{false};
    std::atomic<bool> chainDoneWhenTimedRan{false};
    std::atomic<bool> timedRan{false};
    // The chain goes on for 300 ms, about 200 past the point where the timer falls due.
    const int64_t chainEnd = corvanti::Core::Tools::MonotonicTime() + 300;
    std::function<void()> link;
    // Each link queues its successor while still running, so the worker finds another operation
    // due at once when it comes back for more. The function refers to itself and to locals here,
    // which is why the test waits for the timer, the last to run, before it leaves.
    link = [&] {
        if (corvanti::Core::Tools::MonotonicTime() < chainEnd)
            loop->Perform(link);
        else
            chainDone = true;
    };
    ASSERT_NE(loop->PerformAfter(Ms(100), [&] {
        chainDoneWhenTimedRan = chainDone.load();
        timedRan = true;
    }), 0u);
    ASSERT_TRUE(loop->Perform(link));
    ASSERT_TRUE(WaitUntil([&] { return timedRan.load(); }));
    EXPECT_TRUE(chainDoneWhenTimedRan.load());
}

TEST_F(WorkLoopTest, ATimerDueEvenWhileBusyTakesItsTurnAmongTheOperationsDueAtOnce)
{
    // Shared with the clock function, because the loop lives on into TearDown, when this test's
    // own variables are gone.
    auto time = std::make_shared<std::atomic<uint64_t>>(1000);
    WorkLoop::Data& data = WorkLoopTestAccess::Of(*loop);
    // The worker may read the clock at any time, so it is replaced under the loop's lock.
    data.Lock();
    data.clock = [time] { return time->load(); };
    data.Unlock();
    Trace trace;
    Hold();
    ASSERT_TRUE(loop->Perform([&] { trace.Add(1); }));
    ASSERT_NE(loop->PerformAfter(Ms(100), [&] { trace.Add(4); }), 0u);
    ASSERT_NE(loop->PerformAfterEvenWhileBusy(Ms(100), [&] { trace.Add(2); }), 0u);
    ASSERT_TRUE(loop->Perform([&] { trace.Add(3); }));
    ASSERT_NE(loop->PerformAfterEvenWhileBusy(Ms(200), [&] { trace.Add(5); }), 0u);
    // Due while the worker is busy: it comes where it was armed, between the operations due at
    // once; the plain timer still waits for all of them, the one not yet due for its time.
    time->store(1100);
    Release();
    ASSERT_TRUE(WaitUntil([&] { return trace.Values().size() == 4; }));
    EXPECT_EQ(trace.Values(), (std::vector<int>{1, 2, 3, 4}));
    // What is left is the timer due at 1200.
    EXPECT_EQ(Queued(), 1u);
    // On an idle loop it is a timer like any other.
    time->store(1200);
    // Moving the test's clock wakes nobody; the empty operation makes the worker look at the queue
    // again.
    ASSERT_TRUE(loop->Perform([] {}));
    ASSERT_TRUE(WaitUntil([&] { return trace.Values().size() == 5; }));
    EXPECT_EQ(trace.Values(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(WorkLoopTest, DueTimesFollowTheMonotonicClock)
{
    // A wall clock set back must not stall timers: due times and "now" come from the
    // monotonic clock, whatever the wall clock says.
    Hold();
    // Two readings enclose the call, so the due time must lie between them plus 5000, however long
    // the call took.
    const int64_t before = corvanti::Core::Tools::MonotonicTime();
    const uint64_t id = loop->PerformAfter(Ms(5000), [] {});
    const int64_t after = corvanti::Core::Tools::MonotonicTime();
    ASSERT_NE(id, 0u);
    WorkLoop::Data& data = WorkLoopTestAccess::Of(*loop);
    data.Lock();
    // Looks before indexing, since the index operator would add an entry for a missing id.
    const uint64_t due = data.dueById.count(id) ? data.dueById[id] : 0;
    data.Unlock();
    EXPECT_GE(static_cast<int64_t>(due), before + 5000);
    EXPECT_LE(static_cast<int64_t>(due), after + 5000);
    EXPECT_NEAR(static_cast<double>(data.Now()),
                static_cast<double>(corvanti::Core::Tools::MonotonicTime()), 50.0);

    // The worker's wait is measured on the same clock: about five seconds, not decades.
    boost::function<void()> function;
    long waitMs = 0;
    uint64_t taken = 0;
    bool synchronous = false;
    // The worker is held, so the test can take its place here. Nothing is due yet: the function
    // stays empty, the id is 0 and waitMs tells how long to sleep until the first timer.
    data.Dequeue(function, waitMs, taken, synchronous);
    EXPECT_FALSE(function);
    EXPECT_EQ(taken, 0u);
    EXPECT_GT(waitMs, 4000);
    EXPECT_LE(waitMs, 5000);
}

TEST_F(WorkLoopTest, DueTimesFollowATestsOwnClockWhenOneIsSet)
{
    auto time = std::make_shared<std::atomic<uint64_t>>(1000);
    WorkLoop::Data& data = WorkLoopTestAccess::Of(*loop);
    data.Lock();
    data.clock = [time] { return time->load(); };
    data.Unlock();
    std::atomic<bool> ran{false};
    ASSERT_NE(loop->PerformAfter(Ms(100), [&ran] { ran = true; }), 0u);
    data.Lock();
    // The clock stands at 1000 and the delay is 100.
    EXPECT_EQ(data.operations.begin()->first.due, 1100u);
    data.Unlock();

    // Just before its due time by that clock: woken, the worker leaves it queued.
    time->store(1099);
    // The worker has to be woken to compare the timer with the new time; Drain then makes sure
    // that it has done its round before the checks.
    ASSERT_TRUE(loop->Perform([] {}));
    Drain();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(Queued(), 1u);
    time->store(1100);
    ASSERT_TRUE(loop->Perform([] {}));
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
}

TEST_F(WorkLoopTest, IterationCountsToFFThenWrapsTo01)
{
    // Outside an operation the number is 0, which is why the count inside goes from FF to 01 and
    // leaves 0 out.
    EXPECT_EQ(WorkLoop::GetCurrentWorkLoopIteration(), 0);
    std::vector<int> seen;
    // The vector needs no lock: the single worker fills it, and Drain waits until the last of the
    // 300 has run.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(loop->Perform([&seen] { seen.push_back(WorkLoop::GetCurrentWorkLoopIteration()); }));
    Drain();
    ASSERT_GE(seen.size(), 300u);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[9], 0x0A);
    // Index 254 is the 255th operation and the last before the wrap.
    EXPECT_EQ(seen[254], 0xFF);
    EXPECT_EQ(seen[255], 0x01);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i - 1] == 255 ? 1 : seen[i - 1] + 1) << i;
    EXPECT_EQ(WorkLoop::GetCurrentWorkLoopIteration(), 0);
}

TEST_F(WorkLoopTest, IdsAreSharedByAllLoopsAndNeverZero)
{
    auto other = WorkLoop::Create("wl:other");
    other->Launch(1);
    // The ids rise across both loops, so they come from one common source. 0 is what PerformAfter
    // returns on refusal and cannot be an id.
    const uint64_t first = loop->PerformAfter(Ms(10000), [] {});
    const uint64_t second = other->PerformAfter(Ms(10000), [] {});
    const uint64_t third = loop->PerformAfter(Ms(10000), [] {});
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    other->Terminate(true);
    EXPECT_NE(WorkLoop::Data::NextId(), 0u);
}

TEST_F(WorkLoopTest, CancelRemovesAPendingTimer)
{
    std::atomic<bool> ran{false};
    uint64_t id = loop->PerformAfter(Ms(50), [&] { ran = true; });
    ASSERT_NE(id, 0u);
    // Cancel takes the id by reference and sets it to 0, so the caller is not left with a number
    // that no longer means anything.
    loop->Cancel(id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(Queued(), 0u);
    // Something queued after its due time runs; the cancelled one never does.
    std::atomic<bool> later{false};
    ASSERT_NE(loop->PerformAfter(Ms(150), [&] { later = true; }), 0u);
    ASSERT_TRUE(WaitUntil([&] { return later.load(); }));
    EXPECT_FALSE(ran.load());
}

TEST_F(WorkLoopTest, CancelOfARunOperationOnlyZeroesTheId)
{
    std::atomic<int> runs{0};
    uint64_t id = loop->PerformAfter(Ms(0), [&] { ++runs; });
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 1; }));
    Hold();
    // A bystander: cancelling an id that has already run, and then the zeroed id, must not take
    // this one away.
    ASSERT_NE(loop->PerformAfter(Ms(10000), [] {}), 0u);
    loop->Cancel(id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(Queued(), 1u);
    loop->Cancel(id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(Queued(), 1u);
    EXPECT_EQ(runs.load(), 1);
}

// A sleeping worker waits for the first operation alone: only cancelling that one wakes it.
TEST_F(WorkLoopTest, CancelWakesTheWorkerOnlyWhenTheFirstOperationGoes)
{
    // The held worker takes no wake-up, so every one given stays counted in the semaphore.
    Hold();
    WorkLoop::Data& data = WorkLoopTestAccess::Of(*loop);
    uint64_t first = loop->PerformAfter(Ms(10000), [] {});
    uint64_t later = loop->PerformAfter(Ms(20000), [] {});
    ASSERT_NE(first, 0u);
    ASSERT_NE(later, 0u);
    // Uses up the wake-ups given while queueing, so that the polls below see those from Cancel
    // alone.
    while (data.wake.Wait(0)) {
    }
    loop->Cancel(later);
    EXPECT_EQ(later, 0u);
    EXPECT_EQ(Queued(), 1u);
    EXPECT_FALSE(data.wake.Wait(0)) << "cancelling a later timer woke the worker";
    // The later timer is already gone, so this one is both the first and the last in the queue.
    loop->Cancel(first);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_TRUE(data.wake.Wait(0)) << "cancelling the first timer left the worker asleep";
}

TEST_F(WorkLoopTest, CancelOnAStoppedLoopKeepsTheId)
{
    uint64_t id = loop->PerformAfter(Ms(10000), [] {});
    loop->Terminate(false);
    const uint64_t kept = id;
    // A stopped loop does not look the id up and leaves the caller's variable as it was, unlike a
    // running loop, which zeroes even the id of an operation that has run.
    loop->Cancel(id);
    EXPECT_EQ(id, kept);
}

TEST_F(WorkLoopTest, OperationsMayQueueAndCancelOnTheirOwnLoop)
{
    std::atomic<bool> done{false};
    std::atomic<bool> cancelledRan{false};
    // The calls come from the worker itself in the middle of an operation. With one worker the
    // timer is queued and removed before the queue is looked at again, so it has no chance to run.
    ASSERT_TRUE(loop->Perform([&] {
        uint64_t id = loop->PerformAfter(Ms(20), [&] { cancelledRan = true; });
        loop->Cancel(id);
        loop->Perform([&] { done = true; });
    }));
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    EXPECT_FALSE(cancelledRan.load());
}

TEST_F(WorkLoopTest, CancelAllReportsHowManyWereRemoved)
{
    Hold();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop->Perform([] {}));
    ASSERT_NE(loop->PerformAfter(Ms(10000), [] {}), 0u);
    // Three at once and one timed. The holding operation has already been taken from the queue and
    // is not counted.
    EXPECT_EQ(loop->CancelAll(), 4u);
    EXPECT_EQ(loop->CancelAll(), 0u);
}

TEST(WorkLoopLifecycle, RefusesWorkUntilLaunchedAndAfterTerminate)
{
    auto loop = WorkLoop::Create("wl:life");
    EXPECT_FALSE(loop->IsActive());
    // The refusals differ in form: Perform and PerformSync give false, PerformAfter gives the id
    // 0.
    EXPECT_FALSE(loop->Perform([] {}));
    EXPECT_EQ(loop->PerformAfter(Ms(1), [] {}), 0u);
    EXPECT_FALSE(loop->PerformSync([] {}));

    loop->Launch(0);  // a count below 1 still starts one worker
    EXPECT_TRUE(loop->IsActive());
    EXPECT_TRUE(loop->PerformSync([] {}));
    loop->Launch(1);  // already active: nothing
    loop->Terminate(false);
    EXPECT_FALSE(loop->IsActive());
    EXPECT_FALSE(loop->Perform([] {}));
    EXPECT_EQ(loop->PerformAfter(Ms(1), [] {}), 0u);
    EXPECT_FALSE(loop->PerformSync([] {}));

    // A terminated loop may be launched again.
    loop->Launch(1);
    std::atomic<bool> ran{false};
    EXPECT_TRUE(loop->PerformSync([&] { ran = true; }));
    EXPECT_TRUE(ran.load());
    loop->Terminate(true);
}

TEST(WorkLoopLifecycle, WorkerNamesItsThreadAfterTheLoop)
{
    auto loop = WorkLoop::Create("wl:named");
    loop->Launch(1);
    std::string name;
    // PerformSync returns after the operation has finished, so the plain string can be read here
    // without a lock.
    ASSERT_TRUE(loop->PerformSync([&] { name = corvanti::Core::Tools::GetThreadName(); }));
    EXPECT_EQ(name, "wl:named");
    loop->Terminate(false);
}

TEST(WorkLoopLifecycle, SeveralWorkersRunEverything)
{
    auto loop = WorkLoop::Create("wl:many");
    loop->Launch(4);
    // Atomic because four workers may increment it at the same time.
    std::atomic<int> runs{0};
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(loop->Perform([&] { ++runs; }));
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 2000; }));
    loop->Terminate(false);
    EXPECT_EQ(runs.load(), 2000);
}

TEST(WorkLoopLifecycle, TerminateFromItsOwnOperationDoesNotWait)
{
    auto loop = WorkLoop::Create("wl:self-stop");
    loop->Launch(1);
    std::atomic<bool> after{false};
    std::atomic<bool> stopped{false};
    Semaphore released;
    // Keeps the worker busy until the two operations below are queued; after the stop the second
    // would be refused.
    ASSERT_TRUE(loop->Perform([&] { released.Wait(); }));
    ASSERT_TRUE(loop->Perform([&] {
        // On its own worker Terminate cannot join, as the thread would wait for itself, so it
        // marks the loop as stopped and returns. The operation behind it was due by then and still
        // runs.
        loop->Terminate(false);
        stopped = true;
    }));
    ASSERT_TRUE(loop->Perform([&] { after = true; }));
    released.Signal();
    ASSERT_TRUE(WaitUntil([&] { return stopped.load() && after.load(); }));
    EXPECT_FALSE(loop->IsActive());
    // Joins the worker, which is on its way out.
    loop->Terminate(false);
    // The loop may go away with its last reference, even from the stopped worker.
    boost::weak_ptr<WorkLoop> weak = loop;
    loop.reset();
    EXPECT_TRUE(WaitUntil([&] { return weak.expired(); }));
}

TEST(WorkLoopLifecycle, LoopStoppedFromItsOwnOperationIsFreedByItsWorker)
{
    boost::weak_ptr<WorkLoop> weak;
    {
        auto loop = WorkLoop::Create("wl:self-free");
        weak = loop;
        loop->Launch(1);
        // A plain pointer, so that the queued operation does not itself keep the loop alive and
        // the weak pointer can expire.
        WorkLoop* raw = loop.get();
        ASSERT_TRUE(loop->Perform([raw] { raw->Terminate(false); }));
    }
    // The worker held the last reference; the loop goes with it without a join.
    EXPECT_TRUE(WaitUntil([&] { return weak.expired(); }));
}

TEST_F(WorkLoopTest, PerformSyncUnderContention)
{
    const int threads = 8;
    constexpr int calls = 300;
    // Not atomic: the loop's one worker does the increments, and the final Drain comes after the
    // last of them.
    int counter = 0;  // only ever touched on the worker
    std::atomic<int> mismatches{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < calls; ++i) {
                int local = -1;
                // A different value for each call, from 0 to 2399, so an answer that reached the
                // wrong caller or came too late would be counted as a mismatch.
                const int expected = t * calls + i;
                const bool ran = loop->PerformSync([&local, &counter, expected] {
                    ++counter;
                    local = expected;
                });
                if (!ran || local != expected)
                    ++mismatches;
            }
        });
    }
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(mismatches.load(), 0);
    Drain();
    EXPECT_EQ(counter, threads * calls);
}

TEST_F(WorkLoopTest, PerformSyncFromTheLoopsOwnWorkerIsRefused)
{
    std::atomic<int> result{-1};
    // The only worker would wait for an operation that it alone could run. The call is refused at
    // once, and result goes from -1, no answer yet, to 0.
    ASSERT_TRUE(loop->Perform([&] { result = loop->PerformSync([] {}) ? 1 : 0; }));
    ASSERT_TRUE(WaitUntil([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), 0);
}

TEST_F(WorkLoopTest, PerformSyncGetsFalseWhenCancelled)
{
    Hold();
    std::atomic<int> result{-1};
    auto ran = std::make_shared<std::atomic<bool>>(false);
    std::thread caller([&, ran] { result = loop->PerformSync([ran] { *ran = true; }) ? 1 : 0; });
    // Waits until the caller's operation is queued; cancelling earlier would find nothing, and the
    // caller would stay blocked.
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 1; }));
    EXPECT_EQ(loop->CancelAll(), 1u);
    caller.join();
    EXPECT_EQ(result.load(), 0);
    Release();
    // A full round of the worker after its release, to show that the cancelled operation was
    // really gone.
    Drain();
    EXPECT_FALSE(ran->load());
}

namespace {

// One synchronous caller: the operation notes whether its caller had already returned.
struct SyncProbe
{
    std::atomic<bool> returned{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> ranAfterReturn{false};
    // -1 until PerformSync has returned, then 1 for true and 0 for false.
    std::atomic<int> result{-1};
};

}

TEST(WorkLoopSync, StoppedLoopNeverRunsAnOperationAfterItsCallerReturned)
{
    // Callers wait while the worker is held; the loop is stopped, then the worker goes on:
    // a stopped loop still runs what was due, so each caller must wait for its own outcome
    // rather than leave when the loop stops (its operation writes to the caller's stack).
    for (int round = 0; round < 20; ++round) {
        auto loop = WorkLoop::Create("wl:sync-stop");
        loop->Launch(1);
        Semaphore entered, released;
        ASSERT_TRUE(loop->Perform([&] {
            entered.Signal();
            released.Wait();
        }));
        ASSERT_TRUE(entered.Wait(kGuardMs));

        const int callers = 4;
        std::vector<std::shared_ptr<SyncProbe>> probes;
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            auto probe = std::make_shared<SyncProbe>();
            probes.push_back(probe);
            threads.emplace_back([loop, probe] {
                int onStack = 0;
                const bool ok = loop->PerformSync([probe, &onStack] {
                    // Writes to the caller's stack only while the caller is still inside
                    // PerformSync; otherwise that stack is gone and the operation just records
                    // that it came too late.
                    if (probe->returned.load())
                        probe->ranAfterReturn = true;
                    else
                        onStack = 1;
                    probe->ran = true;
                });
                probe->result = ok ? 1 : 0;
                // Set after the result, as the very last step, so it marks the moment from which
                // an operation would be too late.
                probe->returned = true;
                (void)onStack;
            });
        }
        ASSERT_TRUE(WaitUntil([&] { return WorkLoopTestAccess::Of(*loop).QueuedCount() == callers; }));
        // Terminate waits for the held worker, so it needs a thread of its own while this one goes
        // on to release the worker.
        std::thread stopper([loop] { loop->Terminate(false); });
        // The loop turns inactive before Terminate has finished waiting. Releasing the worker
        // sooner could let the operations run before the stop, and the round would prove nothing.
        ASSERT_TRUE(WaitUntil([&] { return !loop->IsActive(); }));
        released.Signal();
        stopper.join();
        for (auto& thread : threads)
            thread.join();
        for (int i = 0; i < callers; ++i) {
            EXPECT_FALSE(probes[i]->ranAfterReturn.load()) << "round " << round << " caller " << i;
            EXPECT_EQ(probes[i]->result.load(), probes[i]->ran.load() ? 1 : 0);
            EXPECT_EQ(probes[i]->result.load(), 1) << "a stopped loop still runs what was due";
        }
    }
}

TEST(WorkLoopSync, CancelledBeforeTerminatingGivesFalse)
{
    auto loop = WorkLoop::Create("wl:sync-cancel");
    loop->Launch(1);
    Semaphore entered, released;
    ASSERT_TRUE(loop->Perform([&] {
        entered.Signal();
        released.Wait();
    }));
    ASSERT_TRUE(entered.Wait(kGuardMs));
    auto probe = std::make_shared<SyncProbe>();
    std::thread caller([loop, probe] {
        probe->result = loop->PerformSync([probe] { probe->ran = true; }) ? 1 : 0;
        probe->returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return WorkLoopTestAccess::Of(*loop).QueuedCount() == 1; }));
    std::thread stopper([loop] { loop->Terminate(true); });
    // The caller has to come back while the worker is still held: its false comes from the
    // cancelling itself and not from the worker. Releasing first would hide a caller left waiting.
    caller.join();
    EXPECT_EQ(probe->result.load(), 0);
    released.Signal();
    stopper.join();
    EXPECT_FALSE(probe->ran.load());
}

// The texts a loop logs when it stops, on the category every part of the system uses.
class WorkLoopLogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Registered once for the whole suite and used by its tests in turn, which is why SetUp
        // clears the captured entries.
        writer = new CaptureWriter;
        corvanti::Core::Logging::AddWriter(writer, 0);
    }
    void SetUp() override
    {
        previousLevel = corvanti::Core::Logging::GetLevel(0);
        // The start text is logged at level 5 and would be missed below it. The old level is kept
        // and restored, since the setting is shared with other tests.
        corvanti::Core::Logging::SetLevel(5, 0);
        writer->Clear();
    }
    void TearDown() override { corvanti::Core::Logging::SetLevel(previousLevel, 0); }

    static CaptureWriter* writer;
    int previousLevel = 0;
};

CaptureWriter* WorkLoopLogTest::writer = nullptr;

TEST_F(WorkLoopLogTest, TerminateRunsWhatIsDueAndCancelsTheRest)
{
    auto loop = WorkLoop::Create("wl:log-stop");
    loop->Launch(1);
    Semaphore entered, released;
    ASSERT_TRUE(loop->Perform([&] {
        entered.Signal();
        released.Wait();
    }));
    ASSERT_TRUE(entered.Wait(kGuardMs));
    std::atomic<bool> atOnceRan{false};
    std::atomic<bool> delayedRan{false};
    ASSERT_TRUE(loop->Perform([&] { atOnceRan = true; }));
    // Still far from due when the loop stops, so it is the one operation to be cancelled.
    ASSERT_NE(loop->PerformAfter(Ms(10000), [&] { delayedRan = true; }), 0u);
    std::thread stopper([loop] { loop->Terminate(false); });
    ASSERT_TRUE(WaitUntil([&] { return !loop->IsActive(); }));
    released.Signal();
    stopper.join();

    EXPECT_TRUE(atOnceRan.load());
    EXPECT_FALSE(delayedRan.load());
    CaptureWriter::Entry entry;
    // The worker writes this text itself, as the thread name shows. At the stop two operations are
    // queued, the holding one being already taken; one runs and the delayed one is cancelled.
    ASSERT_TRUE(writer->Find("There are 1 delayed operations were canceled.", entry));
    EXPECT_EQ(entry.level, 4);
    EXPECT_EQ(entry.name, "Core::WorkLoop::Worker");
    EXPECT_EQ(entry.thread, "wl:log-stop");
    ASSERT_TRUE(writer->Find("We're terminated. There are 2 more enqueued operations.", entry));
    EXPECT_EQ(entry.level, 4);
    ASSERT_TRUE(writer->Find("Thread started", entry));
    EXPECT_EQ(entry.level, 5);
    // The iteration number is logged with each entry and is still 0 before the first operation.
    EXPECT_EQ(entry.iteration, 0) << "no operation ran yet";
    EXPECT_TRUE(writer->Find("Thread stopped", entry));
}

TEST_F(WorkLoopLogTest, TerminateWithCancelAllReportsTheCount)
{
    auto loop = WorkLoop::Create("wl:log-cancel");
    loop->Launch(1);
    Semaphore entered, released;
    ASSERT_TRUE(loop->Perform([&] {
        entered.Signal();
        released.Wait();
    }));
    ASSERT_TRUE(entered.Wait(kGuardMs));
    auto probe = std::make_shared<SyncProbe>();
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(loop->Perform([&] { ++ran; }));
    std::thread caller([loop, probe] { probe->result = loop->PerformSync([probe] { probe->ran = true; }) ? 1 : 0; });
    // The synchronous call arrives from another thread. Stopping before it is queued would give a
    // count of 4 and a refusal in place of a cancelled call.
    ASSERT_TRUE(WaitUntil([&] { return WorkLoopTestAccess::Of(*loop).QueuedCount() == 5; }));
    std::thread stopper([loop] { loop->Terminate(true); });
    caller.join();
    released.Signal();
    stopper.join();

    EXPECT_EQ(probe->result.load(), 0);
    EXPECT_EQ(ran.load(), 0);
    CaptureWriter::Entry entry;
    // Here the cancelling is done by Terminate and logged under its name, before the worker goes
    // on. The worker then finds an empty queue and says so, and a count of zero delayed operations
    // is not logged.
    ASSERT_TRUE(writer->Find("There are 5 operations were canceled just before terminating.", entry));
    EXPECT_EQ(entry.level, 4);
    EXPECT_EQ(entry.name, "Core::WorkLoop::Terminate");
    EXPECT_TRUE(writer->Find("We're terminated. No more operations to execute.", entry));
    EXPECT_FALSE(writer->Find("There are 0 delayed operations were canceled.", entry));
}
