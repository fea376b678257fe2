/*
 * Holds the pair of ids that names the connection, together with the command id for the reports.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Forgets the connection to a remote device.
class CForgetConnectionCommand : public CCommandWithManager
{
public:
    CForgetConnectionCommand(CCommandManager* manager, const std::string& nodeId, const std::string& deviceId, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    // The server side of the connection, so not the node id of the client that uses the device.
    std::string m_nodeId;
    std::string m_deviceId;
    int m_commandId;
};

} }
