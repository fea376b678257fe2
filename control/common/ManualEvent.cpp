#include "ManualEvent.h"

#include <chrono>

void ManualEvent::Update(bool value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_flag = value;
    }
    // Every waiter, not one: the event stays set, so all of them may go on.
    m_changed.notify_all();
}

bool ManualEvent::WaitFor(unsigned int ms)
{
    return WaitFor(ms, [] { return false; });
}

bool ManualEvent::WaitFor(unsigned int ms, const std::function<bool()>& giveUp)
{
    // A steady deadline: a change of the wall clock must not shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_until(lock, deadline, [this, &giveUp] { return m_flag || giveUp(); });
    return m_flag;
}

void ManualEvent::Wake()
{
    // Under the mutex, so that a waiter between its check and its wait cannot miss it.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}
