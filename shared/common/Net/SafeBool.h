#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace Net {

// A flag of the proxy settings: a boolean gives itself, a number true when not 0, the text
// "true" (exactly) true, anything else false.
bool safe_bool(const Json::Value& value);

// The flag member of an object by safe_bool; whenMissing when the object has no such member.
bool FlagMember(const Json::Value& object, const char* name, bool whenMissing);

// A member of an object as text (a number gives its decimal text); "" when missing.
std::string TextMember(const Json::Value& object, const char* name);

} }
