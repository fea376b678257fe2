#pragma once

#include "Core/Semaphore.h"
#include "Core/WorkLoop.h"

#include <boost/function.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace corvanti { namespace Core {

// The state behind one work loop. Internal to WorkLoop.cpp and its tests.
struct WorkLoop::Data
{
    // Where an operation stands in the set: due 0 means at once; due times are
    // milliseconds of the monotonic clock, so a wall clock set back stalls nothing.
    struct Operation
    {
        uint64_t id;
        uint64_t due;
    };
    struct Before
    {
        bool operator()(const Operation& a, const Operation& b) const
        {
            if (a.due == b.due)
                return a.id < b.id;
            return a.due == 0 || (b.due != 0 && a.due < b.due);
        }
    };
    struct Queued
    {
        boost::function<void()> function;
        bool synchronous;
    };

    explicit Data(const char* loopName) : name(loopName ? loopName : "") {}

    // Every new id of the process: never 0, shared by all loops.
    static uint64_t NextId();
    // Milliseconds of the monotonic clock, or of the clock a test has set.
    uint64_t Now() const;
    // The due time of a timed operation queued now with this delay.
    uint64_t DueAfter(boost::chrono::milliseconds delay) const;

    // The operation lock: a spin lock, held only for a few set operations.
    void Lock();
    // Takes the lock unless the loop is (or becomes) inactive; false without the lock then.
    bool LockWhileActive();
    void Unlock();

    uint64_t Enqueue(boost::function<void()>& function, uint64_t due, bool synchronous, bool joinWhenDue = false);
    // Moves the timed operations that join when due and are due among those due at once,
    // each where its id puts it. Under the lock.
    void JoinDueOperations();
    // Takes a queued operation out of every index. Under the lock.
    void Forget(uint64_t id, uint64_t due);
    void Dequeue(boost::function<void()>& function, long& waitMs, uint64_t& id, bool& synchronous);
    bool WaitSync(uint64_t id);
    void CompleteSync(uint64_t id, bool ran);
    size_t QueuedCount();
    void StepIteration();

    std::atomic<uint8_t> iteration{0};
    std::atomic<bool> active{false};
    const std::string name;

    // A test's own clock, which it moves itself and then wakes the loop (Perform). Set under
    // the operation lock.
    std::function<uint64_t()> clock;

    std::atomic<bool> operationLock{false};
    std::map<Operation, Queued, Before> operations;
    std::unordered_map<uint64_t, uint64_t> dueById;
    // The timed operations that join those due at once when due, by due time.
    std::set<Operation, Before> joining;

    std::mutex workersMutex;
    std::vector<std::thread> workers;

    Semaphore idle;
    Semaphore wake;

    std::mutex syncMutex;
    std::condition_variable syncCondition;
    std::map<uint64_t, bool> syncResults;
};

} }
