/*
 * Builds the request that invites a user to a device and passes its outcome on. The ids and the
 * e-mail are fixed at construction, so ComposeCommand needs only the tag; OnAnswer and OnTimeout
 * both report under m_commandId.
 */
#include "Commands/Outgoing/CAddInviteCommand.h"

#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CAddInviteCommand::CAddInviteCommand(CCommandManager* manager, const std::string& nodeId, const std::string& deviceId, const std::string& email, int commandId)
    : CCommandWithManager(manager)
    , m_nodeId(nodeId)
    , m_deviceId(deviceId)
    , m_email(email)
    , m_commandId(commandId)
{
}

Json::Value CAddInviteCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::invite_add;
    message[daemon::meta::tag] = tag;
    // The node, the device and the user go into an object of their own under invite3, not beside
    // the command and the tag.
    Json::Value invite(Json::objectValue);
    invite[daemon::obj::invite::node_id] = m_nodeId;
    invite[daemon::obj::invite::dev_id] = m_deviceId;
    invite[daemon::obj::invite::to_user] = m_email;
    message[daemon::param::invite3] = invite;
    return message;
}

int CAddInviteCommand::GetDefaultTimeoutMs()
{
    return 120000;
}

void CAddInviteCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CAddInviteCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
