/*
 * Locks or unlocks a device by sending its new status, then reports the outcome under the command
 * id. The device is named by its own id; no node id goes with it.
 */
#include "Commands/Outgoing/CSetAccessDeviceCommand.h"

#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace daemon = corvanti::protocolv3::daemon;

CSetAccessDeviceCommand::CSetAccessDeviceCommand(CCommandManager* manager, const std::string& deviceId, bool unlock, int commandId)
    : CCommandWithManager(manager)
    , m_deviceId(deviceId)
    , m_unlock(unlock)
    , m_commandId(commandId)
{
}

Json::Value CSetAccessDeviceCommand::ComposeCommand(const std::string& tag)
{
    Json::Value message(Json::objectValue);
    message[daemon::meta::command] = daemon::cmd::set_access_device;
    message[daemon::meta::tag] = tag;
    message[daemon::param::dev_id] = m_deviceId;
    // The flag is sent as a status value, not as a boolean: m_unlock true gives online, false
    // gives locked.
    message[daemon::obj::device::status] =
        m_unlock ? daemon::value::device::status::online : daemon::value::device::status::locked;
    return message;
}

int CSetAccessDeviceCommand::GetDefaultTimeoutMs()
{
    return 60000;
}

void CSetAccessDeviceCommand::OnAnswer(std::shared_ptr<JSON::Connection> /*connection*/, const Json::Value& answer)
{
    ReportAnswer(m_commandId, answer);
}

void CSetAccessDeviceCommand::OnTimeout()
{
    ReportTimeout(m_commandId);
}

} }
