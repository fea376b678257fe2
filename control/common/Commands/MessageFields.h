#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace control {

// Reading members of the local service's messages without trusting their types: a member of a
// value that is not an object is missing, and no accessor that can throw is ever reached.
namespace fields {

// The member, or null when value is not an object or has no such member.
const Json::Value& Member(const Json::Value& value, const char* key);
// Whether the value can stand for a text: a string, a number or a boolean.
bool IsScalar(const Json::Value& value);
// The scalar text rule: a string as it is, a number or a boolean as its text (as by
// JSON::AnyValueText). Null, arrays and objects give the empty string, as a missing member
// does: a container's JSON text is never a name, an id or an address.
std::string ScalarTextOf(const Json::Value& value);
// The member as text by the same rule.
std::string ScalarText(const Json::Value& value, const char* key);
// The member read as a flag by the converters' boolean rule: null, booleans and numbers as
// such, a string true exactly when it is "true", anything else false.
bool Flag(const Json::Value& value, const char* key);
// The answer's "err" is exactly "OK".
bool IsOkAnswer(const Json::Value& answer);

}

} }
