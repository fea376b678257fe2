#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace Settings { namespace PreferencesFile {

// "/etc/corvanti", or the folder that CORVANTI_PREFERENCES_DIR names.
std::string Directory();

// "<Directory()>/<domain>.json".
std::string PathFor(const std::string& domain);

// The stored values of a domain, read afresh. False (out untouched) when the file is
// missing, unreadable or not a JSON object: then there are no stored values.
bool Load(const std::string& domain, Json::Value& out);

} } }
