/*
 * Sends node_logout for one node id and reports the answer or the timeout under the command id.
 * The model is not touched here, even on success.
 */
#include "Commands/Outgoing/CDelCompCommand.h"

#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CDelCompCommand::CDelCompCommand(CCommandManager* manager, const std::string& nodeId, int commandId)
    : CCommandWithManager(manager)
    , m_nodeId(nodeId)
    , m_commandId(commandId)
{
}

Json::Value CDelCompCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::node_logout;
    message[daemon::meta::tag] = tag;
    message[daemon::param::node_id] = m_nodeId;
    return message;
}

int CDelCompCommand::GetDefaultTimeoutMs()
{
    return 120000;
}

void CDelCompCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    // Passed on whatever its error value, so a refusal takes the same path as a success.
    ReportAnswer(m_commandId, answer);
}

void CDelCompCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
