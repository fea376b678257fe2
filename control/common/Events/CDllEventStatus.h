#pragma once

#include "Events/IDllSingletonEvent.h"

namespace corvanti { namespace control {

// "status_changed": the model's status object at the time of the pull.
class CDllEventStatus : public IDllSingletonEvent
{
public:
    std::string GetEvent() const override;
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;
};

} }
