#pragma once

#include "Commands/CCommandWithManager.h"

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace corvanti { namespace testing {

// A request "probe" that counts its answers and time-outs; its default time-out is chosen by
// the test, and a hook may run when the manager asks for it (after the send, before the timer).
class ProbeRequest : public control::CCommandWithManager
{
public:
    ProbeRequest(control::CCommandManager* manager, int defaultTimeoutMs)
        : CCommandWithManager(manager)
        , m_defaultTimeoutMs(defaultTimeoutMs)
    {
    }

    Json::Value ComposeCommand(const std::string& tag) override
    {
        Json::Value message(Json::objectValue);
        message["cmd"] = "probe";
        message["tag"] = tag;
        return message;
    }

    int GetDefaultTimeoutMs() override
    {
        if (beforeTimer)
            beforeTimer();
        return m_defaultTimeoutMs;
    }

    void OnAnswer(std::shared_ptr<JSON::Connection>, const Json::Value& answer) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++answers;
        lastAnswer = answer;
        m_changed.notify_all();
    }

    void OnTimeout() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++timeouts;
        timedOutAt = std::chrono::steady_clock::now();
        m_changed.notify_all();
    }

    // Waits until the answers or time-outs reach the counts; false after seconds.
    bool WaitUntil(int answerCount, int timeoutCount, double seconds)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(static_cast<long>(seconds * 1000)),
                                  [&] { return answers >= answerCount && timeouts >= timeoutCount; });
    }

    int Answers()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return answers;
    }

    int Timeouts()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return timeouts;
    }

    std::function<void()> beforeTimer;
    std::chrono::steady_clock::time_point timedOutAt;
    Json::Value lastAnswer;

private:
    int m_defaultTimeoutMs;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int answers = 0;
    int timeouts = 0;
};

} }
