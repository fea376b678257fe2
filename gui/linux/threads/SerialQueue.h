#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One worker thread of our own that runs posted work in the order it was posted. The thread
// carries the queue's label as its name, also in log lines.
class SerialQueue
{
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Any thread. Work posted after stop is dropped.
    void async(std::function<void()> work);
    // Drops the work that has not begun, waits for the running one and ends the thread. Not
    // from the queue's own thread.
    void stop();

    const std::string& label() const { return m_label; }

private:
    void run();

    const std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};
