#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// Asks for this computer's device tree; the answer fills the model.
class CGetLocalListDevCommand : public CCommandWithManager
{
public:
    explicit CGetLocalListDevCommand(CCommandManager* manager);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;
};

} }
