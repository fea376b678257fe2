/*
 * Reports the status held by the controller's model, looked up each time the event is serialised.
 */
#include "Events/CDllEventStatus.h"

#include "ControlProtocol.h"
#include "DllController.h"
#include "DllModel.h"
#include "Events/EventNames.h"

namespace corvanti { namespace control {

std::string CDllEventStatus::GetEvent() const
{
    return event_name::status_changed;
}

void CDllEventStatus::GetJson(CDllController& controller, Json::Value& json) const
{
    // Without a model the status member is left out altogether.
    if (std::shared_ptr<CDllModel> model = controller.GetModel())
        json[control_protocol::param::status] = model->GetStatusAsJsonValue();
}

} }
