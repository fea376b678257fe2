#pragma once

#include "JSON/ValueText.h"

#include <json/value.h>

#include <string>

namespace corvanti { namespace JSON { namespace members {

// Reading the protocol members of a received message, whatever the message turned out to be.
inline bool Has(const Json::Value& message, const char* key)
{
    return message.isObject() && message.isMember(key);
}

// A member by the any-value text rule; empty when missing, and for anything not an object.
inline std::string Text(const Json::Value& message, const char* key)
{
    if (!message.isObject())
        return std::string();
    const Json::Value* member = message.find(key, key + std::char_traits<char>::length(key));
    return member ? AnyValueText(*member) : std::string();
}

} } }
