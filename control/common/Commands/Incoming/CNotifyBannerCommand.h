/*
 * Declares the handler for banner commands, which reaches the controller through the manager given
 * to its constructor.
 */
#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// "banner": banners to show.
class CNotifyBannerCommand : public CCommandWithManager
{
public:
    using CCommandWithManager::CCommandWithManager;

    void OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message) override;
};

} }
