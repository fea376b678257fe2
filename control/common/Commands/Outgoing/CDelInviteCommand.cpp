/*
 * Asks for an invite to be removed, named by its id alone; the node, device and e-mail that
 * CAddInviteCommand sends play no part. Both outcomes are reported under m_commandId.
 */
#include "Commands/Outgoing/CDelInviteCommand.h"

#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CDelInviteCommand::CDelInviteCommand(CCommandManager* manager, const std::string& inviteId, int commandId)
    : CCommandWithManager(manager)
    , m_inviteId(inviteId)
    , m_commandId(commandId)
{
}

Json::Value CDelInviteCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::invite_del;
    message[daemon::meta::tag] = tag;
    message[daemon::param::invite_id] = m_inviteId;
    return message;
}

int CDelInviteCommand::GetDefaultTimeoutMs()
{
    // Two minutes, the same limit as for adding an invite.
    return 120000;
}

void CDelInviteCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CDelInviteCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
