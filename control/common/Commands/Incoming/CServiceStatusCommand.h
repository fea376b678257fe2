#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "service_status": this computer's link to the servers and the driver states.
class CServiceStatusCommand : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
