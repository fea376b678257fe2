/*
 * Carries one node id from the caller to the logout request.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Logs a computer out of the account.
class CDelCompCommand : public CCommandWithManager
{
public:
    CDelCompCommand(CCommandManager* manager, const std::string& nodeId, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    // Copied at construction and sent as given, with no check that it is filled.
    std::string m_nodeId;
    int m_commandId;
};

} }
