#pragma once

#include <boost/chrono/duration.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvanti { namespace Core {

// A named set of worker threads running void() operations, at once or when their due
// time has come. Timers are operations with a due time; there is no timer thread.
class WorkLoop : public boost::enable_shared_from_this<WorkLoop>
{
public:
    struct Data;

    static boost::shared_ptr<WorkLoop> Create(const char* name);
    ~WorkLoop();

    void Launch(int threads);
    bool Perform(boost::function<void()> operation);
    uint64_t PerformAfter(boost::chrono::milliseconds delay, boost::function<void()> operation);
    // As PerformAfter, but once due the operation no longer waits for every operation due at
    // once: it takes its place among them as if queued with Perform when it was armed. A
    // timer that must come while the loop stays busy (the event callback) uses it.
    uint64_t PerformAfterEvenWhileBusy(boost::chrono::milliseconds delay, boost::function<void()> operation);
    bool PerformSync(boost::function<void()> operation);
    void Cancel(uint64_t& id);
    size_t CancelAll();
    void Terminate(bool cancelAll);
    bool IsActive() const;
    // Whether the calling thread is one of this loop's workers.
    bool RunsOnCurrentThread() const;

    // The iteration of the loop whose worker runs on the calling thread; 0 elsewhere.
    static uint8_t GetCurrentWorkLoopIteration();

private:
    friend struct WorkLoopTestAccess;
    explicit WorkLoop(const char* name);
    void Worker();

    std::unique_ptr<Data> m_data;
};

} }
