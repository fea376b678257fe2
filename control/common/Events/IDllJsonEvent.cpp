/*
 * Carries a stored JSON body to the application, with the body's tag turned into the event's id.
 */
#include "Events/IDllJsonEvent.h"

#include "ControlProtocol.h"
#include "JSON/ValueText.h"

namespace corvanti { namespace control {

namespace param = control_protocol::param;

std::atomic<int64_t> IDllJsonEvent::m_counter(0);

IDllJsonEvent::IDllJsonEvent(const Json::Value& body)
    : IDllEventWithId(std::string())
    , m_body(body)
{
    // Set here and not in the initialiser list: MakeId takes the tag out of m_body, which is
    // constructed after the base class.
    m_id = MakeId(m_body);
}

std::string IDllJsonEvent::MakeId(Json::Value& body)
{
    std::string id;
    Json::Value tag;
    if (body.isObject() && body.removeMember(param::tag, &tag))
        id = JSON::AnyValueText(tag);
    // A missing tag and one with empty text are treated alike: both get the next number.
    if (id.empty())
        id = std::to_string(++m_counter);
    return id;
}

void IDllJsonEvent::GetJson(CDllController& /*controller*/, Json::Value& json) const
{
    if (!m_body.isObject())
        return;
    for (const std::string& name : m_body.getMemberNames()) {
        // The event's own name is never taken from the body.
        if (name == param::command || name == param::tag || name == control_protocol::param::event)
            continue;
        json[name] = m_body[name];
    }
}

} }
