#pragma once

#include "Events/IDllJsonEvent.h"

namespace corvanti { namespace control {

// "banner": the banners that changed, {"partial": true, "banners": {...}}, under "x_banners".
class CDllEventBanner : public IDllJsonEvent
{
public:
    explicit CDllEventBanner(const Json::Value& body);

    std::string GetEvent() const override;
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;
};

} }
