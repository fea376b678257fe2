/*
 * Sends a new compression for one connection and reports the result under the caller's command id.
 * The parameters are kept whole from construction, but ComposeCommand reads just their compress
 * member, so the others have no effect on the message.
 */
#include "Commands/Outgoing/CChangeConnectionParametersCommand.h"

#include "Commands/MessageFields.h"
#include "ControlProtocol.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;
namespace param = corvanti::control_protocol::param;

CChangeConnectionParametersCommand::CChangeConnectionParametersCommand(CCommandManager* manager,
                                                                       const std::string& connectionId,
                                                                       const Json::Value& parameters, int commandId)
    : CCommandWithManager(manager)
    , m_connectionId(connectionId)
    , m_parameters(parameters)
    , m_commandId(commandId)
{
}

Json::Value CChangeConnectionParametersCommand::ComposeCommand(const std::string& tag)
{
    // Parameters that are not an object act like an empty one: the request still goes out, with
    // the connection id and a null compression.
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::change_connection_parameters;
    message[daemon::meta::tag] = tag;
    message[daemon::obj::conn_info::conn_id] = m_connectionId;
    // Copied as it is; parameters without a compression send null.
    message[daemon::obj::conn_info::compression] = fields::Member(m_parameters, param::compress);
    return message;
}

int CChangeConnectionParametersCommand::GetDefaultTimeoutMs()
{
    // One minute, against five for making a connection in CConnectRemoteDevCommand.
    return 60000;
}

void CChangeConnectionParametersCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/,
                                                  const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CChangeConnectionParametersCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
