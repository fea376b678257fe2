#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace corvanti { namespace testing {

// Collects what callbacks deliver on other threads; tests wait on it with a time limit.
template <typename T>
class Mailbox
{
public:
    void Push(T item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(item));
        m_changed.notify_all();
    }

    // True once at least count items have arrived, false when seconds passed first.
    bool WaitForCount(size_t count, double seconds = 5.0) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(static_cast<long long>(seconds * 1000)),
                                  [&] { return m_items.size() >= count; });
    }

    // True once an item satisfying match has arrived.
    bool WaitFor(const std::function<bool(const T&)>& match, double seconds = 5.0) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), [&] {
            for (const T& item : m_items)
                if (match(item))
                    return true;
            return false;
        });
    }

    std::vector<T> Items() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }

    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<T> m_items;
};

} }
