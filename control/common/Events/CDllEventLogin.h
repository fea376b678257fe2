#pragma once

#include "Events/IDllSingletonEvent.h"

namespace corvanti { namespace control {

// "login_required": the local service asks for a login; carries its latest server error.
class CDllEventLogin : public IDllSingletonEvent
{
public:
    std::string GetEvent() const override;
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;
};

} }
