#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// Answers "OK" to a command that has no handler of its own, and ignores an answer that no
// request waits for.
class CDefaultHandler : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
