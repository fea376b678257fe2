/*
 * Supplies the body of the "misc_info" event by letting the controller fill the outgoing object
 * when asked.
 */
#include "Events/CDllEventMiscInfo.h"

#include "DllController.h"
#include "Events/EventNames.h"

namespace corvanti { namespace control {

std::string CDllEventMiscInfo::GetEvent() const
{
    return event_name::misc_info;
}

void CDllEventMiscInfo::GetJson(CDllController& controller, Json::Value& json) const
{
    controller.GetMiscInfo(json);
}

} }
