#pragma once

#include <json/value.h>

namespace corvanti { namespace Platform {

// The text of resources/Info.json, built into every executable.
extern const char* const kEmbeddedInfoJson;

// The information dictionary ("CFBundleIdentifier", "CFBundleShortVersionString",
// "CFBundleVersion", "GlobalSettingsDomain", "GlobalSettingsDefaults", "Installers").

// "Info.json" of the resource folder; false when it is missing or not a JSON object.
bool LoadBundleInfo(Json::Value& out);

// The copy built into the executable; false when it is not a JSON object.
bool LoadEmbeddedInfo(Json::Value& out);

} }
