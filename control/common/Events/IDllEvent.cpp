/*
 * Assembles an event's JSON from its name and the derived class's body, then writes it as text.
 */
#include "Events/IDllEvent.h"

#include "ControlProtocol.h"
#include "JSON/CompactWriter.h"

namespace corvanti { namespace control {

IDllEvent::~IDllEvent() = default;

Json::Value IDllEvent::GetJson(CDllController& controller) const
{
    Json::Value json(Json::objectValue);
    json[control_protocol::param::event] = GetEvent();
    // Runs after the name is set, so a body could overwrite it.
    GetJson(controller, json);
    return json;
}

void IDllEvent::WriteJson(CDllController& controller, std::string& out) const
{
    JSON::CompactWriter(out).Write(GetJson(controller));
}

} }
