#include "Events/CDllEventComputer.h"

#include <utility>

#include "ControlProtocol.h"
#include "DllController.h"
#include "DllModel.h"
#include "Events/EventNames.h"

namespace corvanti { namespace control {

CDllEventComputer::CDllEventComputer(const std::string& nodeId)
    : IDllEventWithId(nodeId)
{
}

std::string CDllEventComputer::GetEvent() const
{
    return event_name::computer_changed;
}

void CDllEventComputer::GetJson(CDllController& controller, Json::Value& json) const
{
    json[control_protocol::param::id_comp] = m_id;
    Json::Value tree;
    if (std::shared_ptr<CDllModel> model = controller.GetModel())
        tree = model->GetNodeTreeAsJsonValue(m_id);
    // This computer's tree reads null until it is filled: the application gets an object.
    json[control_protocol::param::comp_info] = tree.isNull() ? Json::Value(Json::objectValue) : std::move(tree);
}

} }
