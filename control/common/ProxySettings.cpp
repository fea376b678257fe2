/*
 * Converts the proxy settings between their record and the application's JSON form, and compares
 * two records. Reading starts from the defaults of Create and overwrites them section by section,
 * so a missing section keeps its defaults. Writing always produces both sections with every
 * member, so its output can be read back by JsonToProxySettings.
 */
#include "ProxySettings.h"

#include "ControlProtocol.h"

#include "JSON/ValueText.h"

#include <cstring>

namespace corvanti {

namespace p = control_protocol::param;
namespace v = control_protocol::value;

namespace {

// Null stands for "no such member". The type is checked first because find accepts only an object
// or null and fails on other values.
const Json::Value* Member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::strlen(key));
}

// A member read as text. The form holds strings (a number or a boolean reads as its text); a
// container there is not a setting and reads as missing.
bool ReadText(const Json::Value& object, const char* key, std::string& text)
{
    // The result tells a missing setting from an empty one, and text is left untouched when false
    // is returned; the dns default relies on this.
    const Json::Value* member = Member(object, key);
    if (!member || member->isObject() || member->isArray())
        return false;
    text = JSON::AnyValueText(*member);
    return true;
}

// For settings where missing and empty mean the same: both give an empty string.
std::string Text(const Json::Value& object, const char* key)
{
    std::string text;
    ReadText(object, key, text);
    return text;
}

}

ProxySettings::Ptr ProxySettings::Create()
{
    Ptr settings(new ProxySettings());
    settings->enabled = false;
    settings->type = v::proxy_type_none;
    settings->dns = v::value_true;
    settings->authEnabled = false;
    return settings;
}

ProxySettings::Ptr ProxySettings::JsonToProxySettings(const Json::Value& json)
{
    Ptr settings = Create();

    // Only objects are the sections that the application sends; anything else reads as absent.
    const Json::Value* section = Member(json, p::proxy_settings);
    if (section && section->isObject()) {
        // Only the exact text "true" enables the proxy; "1" or "TRUE" leaves it disabled.
        settings->enabled = Text(*section, p::enabled) == v::value_true;
        settings->type = Text(*section, p::proxy_type);
        settings->host = Text(*section, p::proxy_host);
        settings->port = Text(*section, p::proxy_port);
        // A section that is present replaces the type, host and port even when they are missing
        // from it; dns alone falls back to its default.
        if (!ReadText(*section, p::proxy_dns, settings->dns))
            settings->dns = v::value_true;
    }

    const Json::Value* auth = Member(json, p::proxy_auth);
    if (auth && auth->isObject()) {
        settings->authEnabled = Text(*auth, p::enabled) == v::value_true;
        settings->user = Text(*auth, p::proxy_user);
        settings->password = Text(*auth, p::proxy_passwd);
    }
    return settings;
}

Json::Value ProxySettings::ProxySettingsToJson(const Ptr& settings)
{
    // A null pointer is written as the default settings, so the code below can use the record
    // without further checks.
    const Ptr record = settings ? settings : Create();

    Json::Value section(Json::objectValue);
    section[p::enabled] = record->enabled ? v::value_true : v::value_false;
    section[p::proxy_type] = record->type;
    section[p::proxy_host] = record->host;
    section[p::proxy_port] = record->port;
    section[p::proxy_dns] = record->dns;

    Json::Value auth(Json::objectValue);
    auth[p::enabled] = record->authEnabled ? v::value_true : v::value_false;
    auth[p::proxy_user] = record->user;
    auth[p::proxy_passwd] = record->password;

    Json::Value json(Json::objectValue);
    json[p::proxy_settings] = section;
    json[p::proxy_auth] = auth;
    return json;
}

// Compares all eight fields as they stand. Port is text, so "80" and "080" count as different.
bool ProxySettings::operator==(const ProxySettings& other) const
{
    return enabled == other.enabled && type == other.type && host == other.host && port == other.port
        && dns == other.dns && authEnabled == other.authEnabled && user == other.user
        && password == other.password;
}

}
