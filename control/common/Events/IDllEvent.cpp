#include "Events/IDllEvent.h"

#include "ControlProtocol.h"

namespace corvanti { namespace control {

IDllEvent::~IDllEvent() = default;

Json::Value IDllEvent::GetJson(CDllController& controller) const
{
    Json::Value json(Json::objectValue);
    json[control_protocol::param::event] = GetEvent();
    GetJson(controller, json);
    return json;
}

} }
