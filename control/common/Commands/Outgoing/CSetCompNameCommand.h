#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Renames a computer; a success stores the new name in the model at once.
class CSetCompNameCommand : public CCommandWithManager
{
public:
    CSetCompNameCommand(CCommandManager* manager, const std::string& nodeId, const std::string& name, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_nodeId;
    std::string m_name;
    int m_commandId;
};

} }
