/*
 * Asks for a connection to be forgotten, named by its server node and device, so no connection id
 * is needed. Both outcomes are reported under the command id.
 */
#include "Commands/Outgoing/CForgetConnectionCommand.h"

#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CForgetConnectionCommand::CForgetConnectionCommand(CCommandManager* manager, const std::string& nodeId, const std::string& deviceId, int commandId)
    : CCommandWithManager(manager)
    , m_nodeId(nodeId)
    , m_deviceId(deviceId)
    , m_commandId(commandId)
{
}

Json::Value CForgetConnectionCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::forget_connection;
    message[daemon::meta::tag] = tag;
    // The node goes under node_id_server, the key the connect request uses too, and not under the
    // plain node_id of the rename commands.
    message[daemon::obj::conn_info::node_id_server] = m_nodeId;
    message[daemon::param::dev_id] = m_deviceId;
    return message;
}

int CForgetConnectionCommand::GetDefaultTimeoutMs()
{
    return 120000;
}

void CForgetConnectionCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CForgetConnectionCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
