/*
 * Sends a COM port name for a device and reports the outcome under the command id. Unlike
 * CSetCompNameCommand, it leaves the model alone on success.
 */
#include "Commands/Outgoing/CSetComportNameCommand.h"

#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CSetComportNameCommand::CSetComportNameCommand(CCommandManager* manager, const std::string& nodeId, const std::string& deviceId, const std::string& name, int commandId)
    : CCommandWithManager(manager)
    , m_nodeId(nodeId)
    , m_deviceId(deviceId)
    , m_name(name)
    , m_commandId(commandId)
{
}

Json::Value CSetComportNameCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::set_comport_name;
    message[daemon::meta::tag] = tag;
    // Both ids are sent, so the device is named together with its node, whereas CSetDevNameCommand
    // sends the device id alone.
    message[daemon::param::node_id] = m_nodeId;
    message[daemon::param::dev_id] = m_deviceId;
    message[daemon::param::name] = m_name;
    return message;
}

int CSetComportNameCommand::GetDefaultTimeoutMs()
{
    return 60000;
}

void CSetComportNameCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CSetComportNameCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
