/*
 * Sets a device's nick, reports the outcome and, on success, asks for the local device list again,
 * so the new name comes from the service and not from m_text.
 */
#include "Commands/Outgoing/CSetDevNameCommand.h"

#include "Commands/CCommandManager.h"
#include "Commands/MessageFields.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CSetDevNameCommand::CSetDevNameCommand(CCommandManager* manager, const std::string& deviceId,
                                       const std::string& text, int commandId)
    : CCommandWithManager(manager)
    , m_deviceId(deviceId)
    , m_text(text)
    , m_commandId(commandId)
{
}

Json::Value CSetDevNameCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::set_dev_name;
    message[daemon::meta::tag] = tag;
    message[daemon::param::dev_id] = m_deviceId;
    message[daemon::obj::dev_info::nick] = m_text;
    return message;
}

int CSetDevNameCommand::GetDefaultTimeoutMs()
{
    return 60000;
}

void CSetDevNameCommand::OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer)
{
    // The report goes out first and for refusals too.
    ReportAnswer(m_commandId, answer);
    // A refusal changes no name, so it needs no new list. The list request goes to the connection
    // that brought the answer.
    if (m_manager && fields::IsOkAnswer(answer))
        m_manager->SendCommand_GetLocalListDev(connection);
}

void CSetDevNameCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
