#pragma once

#include "Commands/CCommandWithManager.h"

#include <boost/shared_ptr.hpp>

namespace corvanti { class ProxySettings; }

namespace corvanti { namespace control {

// Hands the user's proxy settings to the local service.
class CSetProxySettingsCommand : public CCommandWithManager
{
public:
    // An empty record sends the defaults.
    CSetProxySettingsCommand(CCommandManager* manager, boost::shared_ptr<corvanti::ProxySettings> settings,
                             int commandId);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    boost::shared_ptr<corvanti::ProxySettings> m_settings;
    int m_commandId;
};

} }
