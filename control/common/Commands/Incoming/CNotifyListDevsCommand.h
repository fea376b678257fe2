/*
 * Declares the handler for device tree changes, which needs both a manager and a model to act on
 * them.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "notify_list_devs": a computer's tree changed.
class CNotifyListDevsCommand : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
