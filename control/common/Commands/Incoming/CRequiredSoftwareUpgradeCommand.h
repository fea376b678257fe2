/*
 * Declares the handler for the upgrade notice, which finds the controller through the inherited
 * manager and adds no state of its own.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "required_software_upgrade": the service needs a newer application.
class CRequiredSoftwareUpgradeCommand : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
