#pragma once

#include "Commands/CCommandWithManager.h"

namespace corvanti { namespace control {

// Asks the local service for its proxy settings; the answer becomes the controller's record.
class CGetProxySettingsCommand : public CCommandWithManager
{
public:
    explicit CGetProxySettingsCommand(CCommandManager* manager);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

    // The answer in the application-facing form: "proxy_settings" and "proxy_auth", each only
    // when the answer has its source object.
    static Json::Value ConvertAnswer(const Json::Value& answer);
};

} }
