/*
 * Shares the connect parameters with the caller instead of copying them, so they live at least as
 * long as the command.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <boost/shared_ptr.hpp>

namespace corvanti { class ConnectParameters; }

namespace corvanti { namespace control {

// Connects a device of another computer to this one.
class CConnectRemoteDevCommand : public CCommandWithManager
{
public:
    CConnectRemoteDevCommand(CCommandManager* manager, boost::shared_ptr<corvanti::ConnectParameters> request,
                             int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    // May be null. Other holders must not change the object from another thread while
    // ComposeCommand reads it.
    boost::shared_ptr<corvanti::ConnectParameters> m_request;
    int m_commandId;
};

} }
