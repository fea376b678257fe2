#pragma once

#include "Events/IDllSingletonEvent.h"

namespace corvanti { namespace control {

// "misc_info": the account's e-mail and the server version as last reported.
class CDllEventMiscInfo : public IDllSingletonEvent
{
public:
    std::string GetEvent() const override;
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;
};

} }
