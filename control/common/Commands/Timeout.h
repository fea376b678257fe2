#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>

namespace corvanti { namespace Core { class WorkLoop; } }

namespace corvanti { namespace control {

// The time-out of one request: a timer on a work loop. The sender arms it after its frame is
// written while the loop may already be taking the request out of the table on its answer, so
// the two fields are guarded.
class Timeout
{
public:
    Timeout() = default;
    Timeout(const Timeout&) = delete;
    Timeout& operator=(const Timeout&) = delete;

    // Cancels a timer still armed, then arms operation on loop after timeoutMs.
    void Setup(const boost::shared_ptr<Core::WorkLoop>& loop, int timeoutMs, boost::function<void()> operation);
    // Cancels an armed timer; nothing when none is armed.
    void Cancel();
    bool IsArmed() const;

private:
    mutable std::mutex m_lock;
    boost::shared_ptr<Core::WorkLoop> m_workLoop;
    uint64_t m_timerId = 0;
};

} }
