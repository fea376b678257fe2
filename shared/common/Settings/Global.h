#pragma once

#include <string>

// The read-only global settings: text values for any user of this machine, in the domain that
// the information dictionary names under "GlobalSettingsDomain", with fallbacks from its
// "GlobalSettingsDefaults". Every lookup re-reads the stored values; nothing here writes them.

namespace corvanti { namespace Settings { namespace Global {

namespace Default {
inline constexpr const char* gui_host = "127.0.0.1";
inline constexpr const char* gui_port = "11235";
}

// The stored text of key, else the fallback dictionary's text, else defaultValue. A stored
// value that is not text gives defaultValue and hides the fallback. A null default is "".
std::string Get(const char* key, const char* defaultValue);
std::string Get(const char* key, const std::string& defaultValue);

// The domain in use (found once per process).
std::string Domain();

} } }
