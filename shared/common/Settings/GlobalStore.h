#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace Settings {

// Lookups in one preferences domain with a fallback dictionary; Global keeps the process's one.
class GlobalStore
{
public:
    GlobalStore(std::string domain, Json::Value fallback);

    std::string Get(const char* key, const std::string& defaultValue) const;
    const std::string& Domain() const { return m_domain; }

private:
    std::string m_domain;
    Json::Value m_fallback;
};

} }
