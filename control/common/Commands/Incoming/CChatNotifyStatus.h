/*
 * Declares the handler that forwards chat status commands to the controller, found through the
 * inherited manager pointer.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "chat_status": a chat status.
class CChatNotifyStatus : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
