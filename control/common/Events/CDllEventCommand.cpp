#include "Events/CDllEventCommand.h"

#include "ControlProtocol.h"
#include "DllController.h"
#include "Events/EventNames.h"

namespace corvanti { namespace control {

namespace param = control_protocol::param;

CDllEventCommand::CDllEventCommand(int commandId)
    : IDllEventWithId(std::to_string(commandId))
    , m_commandId(commandId)
{
}

std::string CDllEventCommand::GetEvent() const
{
    return event_name::command_result;
}

void CDllEventCommand::GetJson(CDllController& controller, Json::Value& json) const
{
    json[param::id_cmd] = m_commandId;
    const Json::Value record = controller.PopCmdResult(m_commandId);
    const Json::Value empty(Json::objectValue);
    if (!record.isObject() || record.empty()) {
        json[param::cmd_parameters] = empty;
        json[param::cmd_result] = empty;
        return;
    }
    // The record is an object here: its const members read null when absent, never throw.
    if (record.isMember(param::status))
        json[param::status] = record[param::status];
    json[param::cmd_parameters] = record.isMember(param::cmd_parameters) ? record[param::cmd_parameters] : empty;
    const Json::Value& result = record[param::cmd_result];
    json[param::cmd_result] = result.isNull() ? empty : result;
}

} }
