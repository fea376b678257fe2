/*
 * Ends a connection named by its connection id, where CConnectRemoteDevCommand and
 * CForgetConnectionCommand name a device and its node. The outcome is reported under the command
 * id.
 */
#include "Commands/Outgoing/CDisconnectRemoteDevCommand.h"

#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CDisconnectRemoteDevCommand::CDisconnectRemoteDevCommand(CCommandManager* manager, const std::string& connectionId, int commandId)
    : CCommandWithManager(manager)
    , m_connectionId(connectionId)
    , m_commandId(commandId)
{
}

Json::Value CDisconnectRemoteDevCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::disconnect_remote_dev;
    message[daemon::meta::tag] = tag;
    message[daemon::obj::conn_info::conn_id] = m_connectionId;
    return message;
}

int CDisconnectRemoteDevCommand::GetDefaultTimeoutMs()
{
    return 120000;
}

void CDisconnectRemoteDevCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    // The error value is not looked at here, so a refused disconnect is also reported as an
    // answer, not as a timeout.
    ReportAnswer(m_commandId, answer);
}

void CDisconnectRemoteDevCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
