/*
 * The request keeps its own copy of the parameters, so later changes to the caller's Json::Value
 * do not reach the message.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Changes the parameters (the compression) of a running connection.
class CChangeConnectionParametersCommand : public CCommandWithManager
{
public:
    CChangeConnectionParametersCommand(CCommandManager* manager, const std::string& connectionId,
                                       const Json::Value& parameters, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_connectionId;
    // May hold a value of any JSON type, since it is read through fields::Member when the message
    // is composed.
    Json::Value m_parameters;
    int m_commandId;
};

} }
