/*
 * The wanted state is fixed at construction, so switching a device back takes a second command.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

#include <string>

namespace corvanti { namespace control {

// Locks or unlocks one of this computer's devices for sharing.
class CSetAccessDeviceCommand : public CCommandWithManager
{
public:
    CSetAccessDeviceCommand(CCommandManager* manager, const std::string& deviceId, bool unlock, int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_deviceId;
    // True unlocks and false locks; mind the direction, since the command's name does not tell it.
    bool m_unlock;
    int m_commandId;
};

} }
