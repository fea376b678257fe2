/*
 * Needs the id of an existing connection; a device id will not do, because the value is sent as
 * conn_id.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Disconnects a connection to a remote device.
class CDisconnectRemoteDevCommand : public CCommandWithManager
{
public:
    CDisconnectRemoteDevCommand(CCommandManager* manager, const std::string& connectionId, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_connectionId;
    // The caller's number for this request, given back in both reports.
    int m_commandId;
};

} }
