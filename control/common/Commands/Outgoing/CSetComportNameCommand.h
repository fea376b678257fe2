/*
 * Keeps copies of the two ids and the name until the message is composed.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Names the virtual COM port of a device.
class CSetComportNameCommand : public CCommandWithManager
{
public:
    CSetComportNameCommand(CCommandManager* manager, const std::string& nodeId, const std::string& deviceId, const std::string& name, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_nodeId;
    std::string m_deviceId;
    // Sent exactly as given; its form as a port name is not checked in this class.
    std::string m_name;
    int m_commandId;
};

} }
