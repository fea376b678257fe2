// The work loop beside a plain mutex + condition-variable queue with one worker thread:
// throughput of operations due at once, and the cost of queueing and cancelling a timer
// while 10,000 others are pending.
#include "Core/Tools.h"
#include "Core/WorkLoop.h"

#include <benchmark/benchmark.h>
#include <boost/function.hpp>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

using corvanti::Core::WorkLoop;

namespace {

constexpr int kBatch = 1000;
constexpr int kPendingTimers = 10000;
// One hour in milliseconds, so that no timer falls due while a benchmark runs.
const boost::chrono::milliseconds kFarAway(3600 * 1000);

// The plain reference: one multimap ordered by due time (0 = at once, equal keys keep
// their insertion order), an index for cancelling, a mutex and a condition variable.
class PlainQueue
{
public:
    PlainQueue() : m_worker([this] { Run(); }) {}
    // The flag is set under the mutex, so the worker cannot miss it between its check and its
    // wait. Operations still queued are dropped, because Run tests the flag before it takes the
    // next one.
    ~PlainQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_condition.notify_one();
        m_worker.join();
    }

    void Perform(boost::function<void()> operation) { Enqueue(0, std::move(operation)); }

    uint64_t PerformAfter(int64_t delayMs, boost::function<void()> operation)
    {
        // The delay becomes an absolute time in milliseconds on the same clock that Run compares
        // with.
        return Enqueue(static_cast<uint64_t>(corvanti::Core::Tools::MonotonicTime() + delayMs), std::move(operation));
    }

    // Removes the entry through its stored iterator, without searching the queue. An id that has
    // already run is not in the index and is ignored; either way the caller's id becomes 0.
    void Cancel(uint64_t& id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_index.find(id);
        if (found != m_index.end()) {
            m_queue.erase(found->second);
            m_index.erase(found);
        }
        id = 0;
        // The worker may be sleeping until the removed entry's time, so it is woken to look at the
        // new first entry.
        m_condition.notify_one();
    }

    // Operations due at once run in order on the single worker, so this returns after all those
    // queued before it. Calling it from the worker itself would wait forever.
    void PerformSync(boost::function<void()> operation)
    {
        std::promise<void> done;
        Perform([&] {
            operation();
            done.set_value();
        });
        done.get_future().wait();
    }

    // Both containers are emptied under one lock, since the index holds iterators into the queue.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_index.clear();
    }

private:
    struct Entry
    {
        uint64_t id;
        boost::function<void()> function;
    };
    using Queue = std::multimap<uint64_t, Entry>;

    uint64_t Enqueue(uint64_t due, boost::function<void()> operation)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ids start at 1, which leaves 0 free to mean no operation.
        const uint64_t id = ++m_lastId;
        auto inserted = m_queue.emplace(due, Entry{id, std::move(operation)});
        m_index.emplace(id, inserted);
        m_condition.notify_one();
        return id;
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (m_queue.empty()) {
                m_condition.wait(lock);
                continue;
            }
            auto first = m_queue.begin();
            const uint64_t now = static_cast<uint64_t>(corvanti::Core::Tools::MonotonicTime());
            if (first->first != 0 && first->first > now) {
                // With the first entry due at 5000 and now at 4200 the worker sleeps up to 800 ms.
                // It then starts over, because an earlier entry may have come in or this one may
                // be gone.
                m_condition.wait_for(lock, std::chrono::milliseconds(first->first - now));
                continue;
            }
            boost::function<void()> function;
            // The function is taken out before its entry is erased, and the index goes first
            // because its key is read from that entry.
            function.swap(first->second.function);
            m_index.erase(first->second.id);
            m_queue.erase(first);
            // The operation runs without the lock, so it may itself queue or cancel operations.
            lock.unlock();
            function();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_condition;
    Queue m_queue;
    std::unordered_map<uint64_t, Queue::iterator> m_index;
    uint64_t m_lastId = 0;
    bool m_stop = false;
    // Declared last, so that the queue, the mutex and the flag exist before the thread starts
    // using them.
    std::thread m_worker;
};

void NoOp() {}

void BM_WorkLoop_Perform(benchmark::State& state)
{
    auto loop = WorkLoop::Create("wl:bench");
    loop->Launch(1);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            loop->Perform(NoOp);
        // Waiting for one last operation puts the execution of the batch into the measured time,
        // not just its queueing. It is counted as well, giving 1001 items per iteration.
        loop->PerformSync(NoOp);
    }
    state.SetItemsProcessed(state.iterations() * (kBatch + 1));
    loop->Terminate(true);
}

void BM_PlainQueue_Perform(benchmark::State& state)
{
    PlainQueue queue;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue.Perform(NoOp);
        queue.PerformSync(NoOp);
    }
    state.SetItemsProcessed(state.iterations() * (kBatch + 1));
}

void BM_WorkLoop_PerformAfterCancel(benchmark::State& state)
{
    auto loop = WorkLoop::Create("wl:bench-timers");
    loop->Launch(1);
    // The due times lie one millisecond apart, spreading the 10,000 timers over ten seconds
    // instead of giving them one common key.
    for (int i = 0; i < kPendingTimers; ++i)
        loop->PerformAfter(kFarAway + boost::chrono::milliseconds(i), NoOp);
    for (auto _ : state) {
        uint64_t id = loop->PerformAfter(kFarAway, NoOp);
        loop->Cancel(id);
    }
    state.SetItemsProcessed(state.iterations());
    loop->Terminate(true);
}

void BM_PlainQueue_PerformAfterCancel(benchmark::State& state)
{
    PlainQueue queue;
    for (int i = 0; i < kPendingTimers; ++i)
        queue.PerformAfter(kFarAway.count() + i, NoOp);
    for (auto _ : state) {
        // Taking the same delay as the first pending timer, but later, the new one is placed after
        // that timer and not simply at the front.
        uint64_t id = queue.PerformAfter(kFarAway.count(), NoOp);
        queue.Cancel(id);
    }
    state.SetItemsProcessed(state.iterations());
    queue.Clear();
}

}

BENCHMARK(BM_WorkLoop_Perform)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainQueue_Perform)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WorkLoop_PerformAfterCancel)->UseRealTime();
BENCHMARK(BM_PlainQueue_PerformAfterCancel)->UseRealTime();
