/*
 * Copies a received chat body into the outgoing event, leaving out its envelope members.
 */
#include "Events/IDllChatEvent.h"

#include "ControlProtocol.h"
#include "Protocol/Daemon.h"

namespace corvanti { namespace control {

namespace meta = protocolv3::daemon::meta;

std::atomic<int64_t> IDllChatEvent::m_counter(0);

// The atomic pre-increment gives distinct ids, from "1" upwards, even when events are built on
// several threads.
IDllChatEvent::IDllChatEvent(const std::string& name, const Json::Value& body)
    : IDllEventWithId(std::to_string(++m_counter))
    , m_name(name)
    , m_body(body)
{
}

void IDllChatEvent::GetJson(CDllController& /*controller*/, Json::Value& json) const
{
    // A body that is no object adds no members.
    if (!m_body.isObject())
        return;
    for (const std::string& name : m_body.getMemberNames()) {
        // The event's own name is never taken from the body.
        if (name == meta::command || name == meta::tag || name == meta::error || name == control_protocol::param::event)
            continue;
        json[name] = m_body[name];
    }
}

} }
