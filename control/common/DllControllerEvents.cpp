#include "DllController.h"

#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "DllModel.h"
#include "Events/IDllChatEvent.h"
#include "Events/IDllEvent.h"
#include "Events/IDllJsonEvent.h"
#include "JSON/ValueText.h"

#include <boost/bind/bind.hpp>

namespace corvanti { namespace control {

using Core::Logging::Logger;

namespace {

const boost::chrono::milliseconds kCallbackDelay(10);
const int kMaxPostponements = 10;
// Log every this many dropped events, besides the first.
const uint64_t kDropLogInterval = 1000;

std::string KeyOf(const IDllEvent& event)
{
    // No event name contains a NUL, so name and id cannot run into each other.
    std::string key = event.GetEvent();
    key.push_back('\0');
    key += event.GetId();
    return key;
}

// Events whose ids never repeat: a service that sends them without end could fill the queue.
bool IsFloodable(const IDllEvent& event)
{
    return dynamic_cast<const IDllJsonEvent*>(&event) != nullptr ||
           dynamic_cast<const IDllChatEvent*>(&event) != nullptr;
}

}

bool CDllController::AddEvent(std::shared_ptr<IDllEvent> event)
{
    if (!event)
        return false;
    bool stored = true;
    {
        std::lock_guard<std::mutex> lock(m_eventsLock);
        if (!m_queueEnabled) {
            stored = false;
        } else if (m_waitingKeys.insert(KeyOf(*event)).second) {
            if (IsFloodable(*event)) {
                if (m_floodableEvents >= kMaxFloodableEvents)
                    DropOldestFloodableEvent();
                ++m_floodableEvents;
            }
            m_events.push_back(std::move(event));
        }
        // Otherwise the waiting event of the same name and id stays in its place; it reads
        // the latest state when it is pulled.
        m_newEvents = true;
    }
    MaybeFireCallback();
    return stored;
}

void CDllController::DropOldestFloodableEvent()
{
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (!IsFloodable(**it))
            continue;
        const std::string name = (*it)->GetEvent();
        m_waitingKeys.erase(KeyOf(**it));
        m_events.erase(it);
        --m_floodableEvents;
        ++m_droppedEvents;
        if (m_droppedEvents == 1 || m_droppedEvents % kDropLogInterval == 0) {
            Logger log(__PRETTY_FUNCTION__, 0);
            log.Warning("event queue full (%zu waiting): dropped the oldest '%s' event, %llu dropped so far",
                        m_events.size(), name.c_str(), static_cast<unsigned long long>(m_droppedEvents));
        }
        return;
    }
}

bool CDllController::HasNewEvents()
{
    std::lock_guard<std::mutex> lock(m_eventsLock);
    return m_newEvents && (!m_queueEnabled || !m_events.empty());
}

void CDllController::MaybeFireCallback()
{
    boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop();
    if (!m_fireLock.try_lock())
        return;  // the callback runs, or another thread is here: the re-check catches this event
    // Without a running loop nothing is armed, and nothing is counted either: the count must
    // not block the timer of a later start.
    if (m_postponements >= kMaxPostponements || !loop || !loop->IsActive()) {
        m_fireLock.unlock();
        return;
    }
    ++m_postponements;
    m_fireLock.unlock();

    std::lock_guard<std::mutex> timer(m_timerLock);
    if (m_fireTimerId != 0)
        loop->Cancel(m_fireTimerId);
    // Every operation due at once runs before a timed one: while the link's messages keep the
    // loop fed, a plain timer would wait for all of them, however few events came.
    m_fireTimerId =
        loop->PerformAfterEvenWhileBusy(kCallbackDelay, boost::bind(&CDllController::DoFireCallback, this));
}

void CDllController::DoFireCallback()
{
    // The fire lock is held off the work loop only for a moment (the count above). Waiting
    // for it is safe, and necessary: at the cap that thread arms nothing, and giving up here
    // would lose the callback.
    if (!m_fireLock.try_lock())
        m_fireLock.lock();
    m_postponements = 0;
    if (CV_EVENT_CALLBACK callback = m_eventCallback.load()) {
        {
            std::lock_guard<std::mutex> lock(m_eventsLock);
            m_newEvents = false;
        }
        callback();
    }
    const bool more = HasNewEvents();
    m_fireLock.unlock();
    if (more)
        MaybeFireCallback();
}

void CDllController::SetEventCallback(CV_EVENT_CALLBACK callback)
{
    m_eventCallback.store(callback);
    {
        std::lock_guard<std::mutex> lock(m_eventsLock);
        if (!m_queueModeSet)
            m_queueEnabled = callback != nullptr;
    }
    if (HasNewEvents())
        MaybeFireCallback();
}

void CDllController::EnableEventsQueue(bool enable)
{
    std::lock_guard<std::mutex> lock(m_eventsLock);
    m_queueModeSet = true;
    m_queueEnabled = enable;
}

std::shared_ptr<IDllEvent> CDllController::TakeNextEvent()
{
    if (!GetModel())
        return nullptr;  // bodies are read from the model
    std::shared_ptr<IDllEvent> event;
    std::lock_guard<std::mutex> lock(m_eventsLock);
    if (m_events.empty())
        return nullptr;
    event = std::move(m_events.front());
    m_events.pop_front();
    m_waitingKeys.erase(KeyOf(*event));
    if (IsFloodable(*event))
        --m_floodableEvents;
    return event;
}

bool CDllController::GetNextEventAsJson(Json::Value& out)
{
    std::shared_ptr<IDllEvent> event = TakeNextEvent();
    if (!event)
        return false;
    // Built outside the events lock: it reads the model and the command table.
    out = event->GetJson(*this);
    return true;
}

std::string CDllController::GetEvents(int max)
{
    size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(m_eventsLock);
        waiting = m_events.size();
    }
    if (waiting == 0)
        return std::string();
    const size_t count = max < 0 ? waiting : static_cast<size_t>(max);
    // The array's compact text, each event written as it is taken (outside the events lock).
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<IDllEvent> event = TakeNextEvent();
        if (!event)
            break;
        if (i > 0)
            text += ',';
        event->WriteJson(*this, text);
    }
    text += "]\n";
    return text;
}

} }
