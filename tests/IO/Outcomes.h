#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

// What the callbacks of a transport reported, in order, with a bounded wait for them.
struct Outcome
{
    std::string data;
    size_t length;
    int err;
};

class Outcomes
{
public:
    void Add(const char* data, size_t length, int err)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_list.push_back(Outcome{ data ? std::string(data, length) : std::string(), length, err });
        m_changed.notify_all();
    }
    void AddSent(size_t sent, int err) { Add(nullptr, sent, err); }

    // Waits up to 20 s until count outcomes came.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_list.size() >= count; });
    }
    std::vector<Outcome> List()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_list;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_list.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Outcome> m_list;
};

// Polls cond every millisecond for up to 20 s (for states that no callback announces).
template <class Condition>
bool Eventually(Condition cond)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs body on a thread of its own and fails the whole test program when it has not returned
// within 20 s: a hung shut-down must fail, not hang.
template <class Body>
void WithinTimeLimit(const char* what, Body body)
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread runner([&] {
        body();
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
        done.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    if (!done.wait_for(guard, std::chrono::seconds(20), [&] { return finished; })) {
        std::fprintf(stderr, "%s did not return within 20 s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    guard.unlock();
    runner.join();
}
