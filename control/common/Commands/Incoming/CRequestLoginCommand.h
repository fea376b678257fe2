#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "request_login": this computer has to be logged in.
class CRequestLoginCommand : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
