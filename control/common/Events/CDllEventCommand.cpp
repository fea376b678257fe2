/*
 * Turns the stored result of a command into the event body. The event carries just the command id
 * until it is serialised; GetJson then pops the record from the controller and moves its parts
 * across.
 */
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
    // The record is taken out of the table: its members move into the body.
    Json::Value record = controller.PopCmdResult(m_commandId);
    const Json::Value empty(Json::objectValue);
    // Without a usable record both members are still sent, as empty objects.
    if (!record.isObject() || record.empty()) {
        json[param::cmd_parameters] = empty;
        json[param::cmd_result] = empty;
        return;
    }
    if (record.isMember(param::status))
        json[param::status].swap(record[param::status]);
    if (record.isMember(param::cmd_parameters))
        json[param::cmd_parameters].swap(record[param::cmd_parameters]);
    else
        json[param::cmd_parameters] = empty;
    // Indexing adds a null when the member is missing, so a missing and a null result both become
    // {}.
    Json::Value& result = record[param::cmd_result];
    if (result.isNull())
        json[param::cmd_result] = empty;
    else
        json[param::cmd_result].swap(result);
}

} }
