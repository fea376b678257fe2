#include "Core/Semaphore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvanti { namespace Core {

struct Semaphore::State
{
    uint32_t count = 0;
    std::mutex mutex;
    std::condition_variable condition;
};

Semaphore::Semaphore() : m_state(std::make_shared<State>()) {}

Semaphore::~Semaphore() = default;

void Semaphore::Signal()
{
    // The waiter is woken after the mutex is free, so it need not wait for it once more. It may
    // then return and destroy this semaphore at once: the state stays alive for the wake-up.
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->count;
    }
    state->condition.notify_one();
}

void Semaphore::Wait()
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->condition.wait(lock, [this] { return m_state->count > 0; });
    --m_state->count;
}

bool Semaphore::Wait(long long ms)
{
    // The deadline is fixed at entry, so spurious wake-ups do not stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (!m_state->condition.wait_until(lock, deadline, [this] { return m_state->count > 0; }))
        return false;
    --m_state->count;
    return true;
}

} }
