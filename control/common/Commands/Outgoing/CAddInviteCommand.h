/*
 * The command owns copies of the strings it is given, so the caller's may go away before the
 * message is composed.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Invites another user, by e-mail, to a device.
class CAddInviteCommand : public CCommandWithManager
{
public:
    CAddInviteCommand(CCommandManager* manager, const std::string& nodeId, const std::string& deviceId, const std::string& email, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_nodeId;
    std::string m_deviceId;
    std::string m_email;
    // Goes into the reports, not into the message; the message is marked by the tag instead.
    int m_commandId;
};

} }
