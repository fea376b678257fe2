#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// A manual-reset event: once set, every wait returns at once until it is cleared again.
class ManualEvent
{
public:
    ManualEvent() = default;
    ManualEvent(const ManualEvent&) = delete;
    ManualEvent& operator=(const ManualEvent&) = delete;

    // Sets or clears the flag; setting it wakes every waiter.
    void Update(bool value);
    // True as soon as the flag is set; at the deadline, the flag as it is then.
    bool WaitFor(unsigned int ms);
    // The same, but it also ends as soon as giveUp holds (checked at the start and on every Wake).
    bool WaitFor(unsigned int ms, const std::function<bool()>& giveUp);
    // Wakes every waiter without changing the flag, so that each checks its giveUp.
    void Wake();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_flag = false;
};
