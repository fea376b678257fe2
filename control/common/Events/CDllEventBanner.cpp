/*
 * Places the body held by the base class, unchanged, under x_banners, and asks the controller for
 * nothing.
 */
#include "Events/CDllEventBanner.h"

#include "ControlProtocol.h"
#include "Events/EventNames.h"

namespace corvanti { namespace control {

CDllEventBanner::CDllEventBanner(const Json::Value& body)
    : IDllJsonEvent(body)
{
}

std::string CDllEventBanner::GetEvent() const
{
    return event_name::banner;
}

void CDllEventBanner::GetJson(CDllController& /*controller*/, Json::Value& json) const
{
    json[control_protocol::param::x_banners] = m_body;
}

} }
