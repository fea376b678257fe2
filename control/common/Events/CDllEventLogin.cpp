/*
 * Names the login event and adds the controller's current login error as server_error, leaving
 * that member out when the text is empty.
 */
#include "Events/CDllEventLogin.h"

#include "ControlProtocol.h"
#include "DllController.h"
#include "Events/EventNames.h"

namespace corvanti { namespace control {

std::string CDllEventLogin::GetEvent() const
{
    return event_name::login_required;
}

void CDllEventLogin::GetJson(CDllController& controller, Json::Value& json) const
{
    const std::string error = controller.GetLoginServerError();
    if (!error.empty())
        json[control_protocol::param::server_error] = error;
}

} }
