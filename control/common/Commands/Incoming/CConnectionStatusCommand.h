#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "connection_status": progress and traffic of a connection.
class CConnectionStatusCommand : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;

    // The message as the body of a "connection_status" event.
    static Json::Value ConvertStatus(const Json::Value& message);
};

} }
