#include "Core/WorkLoop.h"

#include "Core/Logging.h"
#include "Core/Tools.h"
#include "Core/WorkLoopData.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace corvanti { namespace Core {

namespace {

std::atomic<uint64_t> s_lastId{0};
thread_local WorkLoop* tls_current_workloop = nullptr;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}

// ---- Data ------------------------------------------------------------------------------

uint64_t WorkLoop::Data::NextId()
{
    uint64_t id = ++s_lastId;
    while (id == 0)
        id = ++s_lastId;
    return id;
}

uint64_t WorkLoop::Data::Now() const
{
    if (clock)
        return clock();
    return static_cast<uint64_t>(Tools::MonotonicTime());
}

uint64_t WorkLoop::Data::DueAfter(boost::chrono::milliseconds delay) const
{
    const uint64_t ms = delay.count() > 0 ? static_cast<uint64_t>(delay.count()) : 0;
    // Due 0 would mean "at once"; a timed operation always has a due time.
    return std::max<uint64_t>(Now() + ms, 1);
}

void WorkLoop::Data::Lock()
{
    for (;;) {
        if (!operationLock.exchange(true, std::memory_order_acquire))
            return;
        while (operationLock.load(std::memory_order_relaxed))
            CpuRelax();
    }
}

bool WorkLoop::Data::LockWhileActive()
{
    for (;;) {
        if (!active.load())
            return false;
        if (!operationLock.exchange(true, std::memory_order_acquire)) {
            if (active.load())
                return true;
            Unlock();
            return false;
        }
        while (operationLock.load(std::memory_order_relaxed)) {
            if (!active.load())
                return false;
            CpuRelax();
        }
    }
}

void WorkLoop::Data::Unlock()
{
    operationLock.store(false, std::memory_order_release);
}

uint64_t WorkLoop::Data::Enqueue(boost::function<void()>& function, uint64_t due, bool synchronous, bool joinWhenDue)
{
    if (!LockWhileActive())
        return 0;
    const uint64_t id = NextId();
    Queued& queued = operations[Operation{id, due}];
    queued.function.swap(function);
    queued.synchronous = synchronous;
    dueById.emplace(id, due);
    if (joinWhenDue && due != 0)
        joining.insert(Operation{id, due});
    // A timed operation behind an earlier one changes nothing for a sleeping worker, which
    // wakes for the earlier one and looks again then.
    const bool wakeWorker = due == 0 || operations.begin()->first.id == id;
    Unlock();
    if (wakeWorker)
        wake.Signal();
    return id;
}

void WorkLoop::Data::JoinDueOperations()
{
    if (joining.empty() || operations.begin()->first.due != 0)
        return;  // an idle loop runs a due timer anyway
    const uint64_t now = Now();
    while (!joining.empty() && joining.begin()->due <= now) {
        const Operation timed = *joining.begin();
        joining.erase(joining.begin());
        auto found = operations.find(timed);
        if (found == operations.end())
            continue;
        auto node = operations.extract(found);
        node.key().due = 0;
        operations.insert(std::move(node));
        dueById[timed.id] = 0;
    }
}

void WorkLoop::Data::Forget(uint64_t id, uint64_t due)
{
    dueById.erase(id);
    if (due != 0 && !joining.empty())
        joining.erase(Operation{id, due});
}

void WorkLoop::Data::Dequeue(boost::function<void()>& function, long& waitMs, uint64_t& id, bool& synchronous)
{
    function.clear();
    waitMs = 0;
    id = 0;
    synchronous = false;
    Lock();
    if (!operations.empty()) {
        JoinDueOperations();
        uint64_t now = 0;
        auto first = operations.begin();
        bool runnable = first->first.due == 0;
        if (!runnable) {
            now = Now();
            runnable = first->first.due <= now;
        }
        if (runnable) {
            function.swap(first->second.function);
            id = first->first.id;
            synchronous = first->second.synchronous;
            Forget(id, first->first.due);
            operations.erase(first);
        }
        if (!operations.empty()) {
            first = operations.begin();
            if (first->first.due != 0) {
                if (now == 0)
                    now = Now();
                if (first->first.due > now)
                    waitMs = static_cast<long>(first->first.due - now);
            }
        }
    }
    Unlock();
}

bool WorkLoop::Data::WaitSync(uint64_t id)
{
    // Waits for the outcome even on a loop that stopped meanwhile: a stopped loop still runs
    // what was due, and the operation may refer to the caller's stack. Every queued
    // synchronous operation ends either run or removed, and both report here.
    std::unique_lock<std::mutex> lock(syncMutex);
    syncCondition.wait(lock, [&] { return syncResults.count(id) != 0; });
    auto found = syncResults.find(id);
    const bool ran = found->second;
    syncResults.erase(found);
    return ran;
}

void WorkLoop::Data::CompleteSync(uint64_t id, bool ran)
{
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        syncResults[id] = ran;
    }
    syncCondition.notify_all();
}

size_t WorkLoop::Data::QueuedCount()
{
    Lock();
    const size_t count = operations.size();
    Unlock();
    return count;
}

void WorkLoop::Data::StepIteration()
{
    uint8_t current = iteration.load();
    while (!iteration.compare_exchange_weak(current, current == 255 ? 1 : static_cast<uint8_t>(current + 1))) {
    }
}

// ---- WorkLoop ----------------------------------------------------------------------------

WorkLoop::WorkLoop(const char* name) : m_data(new Data(name)) {}

WorkLoop::~WorkLoop()
{
    // Only reached once no worker holds the loop any more; a worker may still be on its way
    // out (it may even be the thread running this), touching nothing of the loop.
    for (std::thread& worker : m_data->workers) {
        if (worker.joinable())
            worker.detach();
    }
}

boost::shared_ptr<WorkLoop> WorkLoop::Create(const char* name)
{
    return boost::shared_ptr<WorkLoop>(new WorkLoop(name));
}

void WorkLoop::Launch(int threads)
{
    if (threads < 1)
        threads = 1;
    {
        std::lock_guard<std::mutex> lock(m_data->workersMutex);
        if (m_data->active.exchange(true))
            return;
        // Forget idle signals of an earlier run.
        while (m_data->idle.Wait(0)) {
        }
        boost::shared_ptr<WorkLoop> self = shared_from_this();
        for (int i = 0; i < threads; ++i)
            m_data->workers.emplace_back([self] { self->Worker(); });
    }
    m_data->idle.Wait();
}

bool WorkLoop::Perform(boost::function<void()> operation)
{
    return m_data->Enqueue(operation, 0, false) != 0;
}

uint64_t WorkLoop::PerformAfter(boost::chrono::milliseconds delay, boost::function<void()> operation)
{
    return m_data->Enqueue(operation, m_data->DueAfter(delay), false);
}

uint64_t WorkLoop::PerformAfterEvenWhileBusy(boost::chrono::milliseconds delay, boost::function<void()> operation)
{
    return m_data->Enqueue(operation, m_data->DueAfter(delay), false, true);
}

bool WorkLoop::PerformSync(boost::function<void()> operation)
{
    if (tls_current_workloop == this) {
        // The worker would wait for itself.
        Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Refused a synchronous operation from the loop's own thread");
        return false;
    }
    const uint64_t id = m_data->Enqueue(operation, 0, true);
    if (id == 0)
        return false;
    return m_data->WaitSync(id);
}

void WorkLoop::Cancel(uint64_t& id)
{
    if (id == 0 || !m_data->active.load())
        return;
    if (!m_data->LockWhileActive())
        return;
    const uint64_t target = id;
    id = 0;
    boost::function<void()> removed;
    bool synchronous = false;
    bool found = false;
    bool wasFirst = false;
    auto due = m_data->dueById.find(target);
    if (due != m_data->dueById.end()) {
        const uint64_t dueTime = due->second;
        auto queued = m_data->operations.find(Data::Operation{target, dueTime});
        if (queued != m_data->operations.end()) {
            removed.swap(queued->second.function);
            synchronous = queued->second.synchronous;
            wasFirst = queued == m_data->operations.begin();
            m_data->operations.erase(queued);
            found = true;
        }
        m_data->Forget(target, dueTime);
    }
    m_data->Unlock();
    // A sleeping worker waits for the first operation only: removing a later one changes
    // nothing it waits for.
    if (wasFirst)
        m_data->wake.Signal();
    if (found && synchronous)
        m_data->CompleteSync(target, false);
    // The operation's function is destroyed here, outside the lock: its captures may queue.
}

size_t WorkLoop::CancelAll()
{
    std::map<Data::Operation, Data::Queued, Data::Before> removed;
    m_data->Lock();
    removed.swap(m_data->operations);
    m_data->dueById.clear();
    m_data->joining.clear();
    m_data->Unlock();
    m_data->wake.Signal();
    bool anySynchronous = false;
    {
        std::lock_guard<std::mutex> lock(m_data->syncMutex);
        for (const auto& entry : removed) {
            if (entry.second.synchronous) {
                m_data->syncResults[entry.first.id] = false;
                anySynchronous = true;
            }
        }
    }
    if (anySynchronous)
        m_data->syncCondition.notify_all();
    return removed.size();
}

void WorkLoop::Terminate(bool cancelAll)
{
    const size_t cancelled = cancelAll ? CancelAll() : 0;
    m_data->active.store(false);

    std::vector<std::thread> toJoin;
    {
        std::lock_guard<std::mutex> lock(m_data->workersMutex);
        for (size_t i = 0; i < std::max<size_t>(m_data->workers.size(), 1); ++i)
            m_data->wake.Signal();
        // A worker stopping its own loop does not wait: it stops after the current operation.
        if (tls_current_workloop != this)
            toJoin.swap(m_data->workers);
    }
    for (std::thread& worker : toJoin) {
        if (worker.joinable())
            worker.join();
    }
    if (cancelled) {
        Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Debug("There are %lu operations were canceled just before terminating.",
                  static_cast<unsigned long>(cancelled));
    }
}

bool WorkLoop::IsActive() const
{
    return m_data->active.load();
}

bool WorkLoop::RunsOnCurrentThread() const
{
    return tls_current_workloop == this;
}

uint8_t WorkLoop::GetCurrentWorkLoopIteration()
{
    WorkLoop* loop = tls_current_workloop;
    return loop ? loop->m_data->iteration.load() : 0;
}

void WorkLoop::Worker()
{
    Logging::Logger log(__PRETTY_FUNCTION__, 0);
    Data& data = *m_data;
    Tools::SetThreadName(data.name.c_str());
    log.Verbose("Thread started");
    tls_current_workloop = this;

    bool reportedTermination = false;
    boost::function<void()> function;
    for (;;) {
        if (!reportedTermination && !data.active.load()) {
            reportedTermination = true;
            const size_t left = data.QueuedCount();
            if (left)
                log.Debug("We're terminated. There are %lu more enqueued operations.",
                          static_cast<unsigned long>(left));
            else
                log.Debug("We're terminated. No more operations to execute.");
        }
        // Read before taking the next operation: an operation queued while the loop was still
        // active is then either found by this Dequeue or seen on the next round, never dropped.
        const bool wasActive = data.active.load();
        long waitMs = 0;
        uint64_t id = 0;
        bool synchronous = false;
        data.Dequeue(function, waitMs, id, synchronous);
        if (function) {
            data.StepIteration();
            function();
            // Captures go before the caller learns the outcome.
            function.clear();
            if (synchronous)
                data.CompleteSync(id, true);
            continue;
        }
        if (!wasActive)
            break;
        data.idle.Signal();
        if (waitMs > 0)
            data.wake.Wait(waitMs);
        else
            data.wake.Wait();
    }

    const size_t cancelled = CancelAll();
    if (cancelled)
        log.Debug("There are %lu delayed operations were canceled.", static_cast<unsigned long>(cancelled));
    tls_current_workloop = nullptr;
    OPENSSL_thread_stop();
    // Launch may be waiting for a worker that stopped before it ever went idle.
    data.idle.Signal();
    log.Verbose("Thread stopped");
}

} }
