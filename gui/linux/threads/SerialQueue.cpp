/*
 * A worker thread waits on a condition variable for posted work and runs it one piece at a time,
 * with one mutex guarding the queue and the stop flag.
 */
#include "threads/SerialQueue.h"

#include "Core/Tools.h"

// The thread starts last, when the members that run() uses are already built.
SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    stop();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_work.clear();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::run()
{
    corvanti::Core::Tools::SetThreadName(m_label.c_str());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            // Stopping is checked before the queue, so waiting work does not delay the end.
            if (m_stopping)
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Runs without the lock, so the work may itself call async().
        work();
    }
}
