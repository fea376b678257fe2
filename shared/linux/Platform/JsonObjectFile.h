#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace corvanti { namespace Platform {

enum class JsonFileState
{
    Loaded,   // out holds the file's object
    Missing,  // no such file
    Unusable  // unreadable, too large, not JSON or not an object; problem says which
};

// Reads a whole file that must hold one JSON object. Never throws.
JsonFileState ReadJsonObjectFile(const std::string& path, std::size_t maxBytes, Json::Value& out,
                                 std::string& problem);

// Parses text that must hold one JSON object (nothing after it). Never throws.
bool ParseJsonObject(const std::string& text, Json::Value& out, std::string& problem);

} }
