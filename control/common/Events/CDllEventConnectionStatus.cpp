/*
 * Supplies the event's name; the body given at construction goes to the base class.
 */
#include "Events/CDllEventConnectionStatus.h"

#include "Events/EventNames.h"

namespace corvanti { namespace control {

CDllEventConnectionStatus::CDllEventConnectionStatus(const Json::Value& body)
    : IDllJsonEvent(body)
{
}

std::string CDllEventConnectionStatus::GetEvent() const
{
    return event_name::connection_status;
}

} }
