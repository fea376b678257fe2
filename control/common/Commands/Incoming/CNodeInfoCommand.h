#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "node_info": who this computer is, the account's nodes, the e-mail and the server version.
class CNodeInfoCommand : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
