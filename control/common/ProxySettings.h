#pragma once

#include <boost/shared_ptr.hpp>
#include <json/value.h>

#include <string>

namespace corvanti {

// The proxy that the user edits and the local service applies, and its application-facing
// JSON form: {"proxy_settings": {"enabled", "proxy_type", "proxy_host", "proxy_port",
// "proxy_dns"}, "proxy_auth": {"enabled", "proxy_user", "proxy_passwd"}}, every value a string.
class ProxySettings
{
public:
    typedef boost::shared_ptr<ProxySettings> Ptr;

    // Disabled, type "none", dns "true", no authorisation.
    static Ptr Create();
    static Ptr JsonToProxySettings(const Json::Value& json);
    static Json::Value ProxySettingsToJson(const Ptr& settings);

    bool operator==(const ProxySettings& other) const;

    bool enabled = false;
    // "none", "socks4", "socks5" or "http"; not validated here.
    std::string type;
    std::string host;
    // Decimal text.
    std::string port;
    // "true" when the proxy resolves host names.
    std::string dns;
    bool authEnabled = false;
    std::string user;
    std::string password;
};

}
