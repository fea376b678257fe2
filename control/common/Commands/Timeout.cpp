/*
 * Keeps at most one timer armed through this object, with id 0 standing for none; a lock covers
 * each check and change of the id and the loop.
 */
#include "Commands/Timeout.h"

#include "Core/WorkLoop.h"

#include <boost/chrono/duration.hpp>

namespace corvanti { namespace control {

void Timeout::Setup(const boost::shared_ptr<Core::WorkLoop>& loop, int timeoutMs, boost::function<void()> operation)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The id belongs to the loop that issued it, so cancel before the loop is replaced.
    if (m_timerId != 0 && m_workLoop)
        m_workLoop->Cancel(m_timerId);
    m_timerId = 0;
    m_workLoop = loop;
    if (m_workLoop)
        m_timerId = m_workLoop->PerformAfter(boost::chrono::milliseconds(timeoutMs), std::move(operation));
}

void Timeout::Cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_timerId != 0 && m_workLoop)
    {
        m_workLoop->Cancel(m_timerId);
        m_timerId = 0;
    }
}

bool Timeout::IsArmed() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timerId != 0;
}

} }
