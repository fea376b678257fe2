/*
 * The state is fixed at construction, so composing the message again gives the same request with a
 * different tag.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Withdraws an invite.
class CDelInviteCommand : public CCommandWithManager
{
public:
    CDelInviteCommand(CCommandManager* manager, const std::string& inviteId, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_inviteId;
    // Used in the reports and never sent.
    int m_commandId;
};

} }
