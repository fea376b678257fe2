#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Describes one of this computer's devices; a success asks for the device tree again.
class CSetDevNameCommand : public CCommandWithManager
{
public:
    CSetDevNameCommand(CCommandManager* manager, const std::string& deviceId, const std::string& text, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_deviceId;
    std::string m_text;
    int m_commandId;
};

} }
