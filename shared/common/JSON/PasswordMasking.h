#pragma once

#include <json/value.h>

namespace corvanti { namespace JSON {

namespace passwords {

// Member names whose values are hidden before a message is logged, ended by "".
extern const char* const fields_should_be_masked[];

// What a masked value is replaced with.
extern const char* const mask;

// Masks v in place; always returns true.
bool masker(Json::Value& v);

// Whether a member of this name (end: one past its last character) is masked.
bool IsMaskedName(const char* name, const char* end);

}

// Replaces the value of every member named in passwords::fields_should_be_masked by
// "*****", in objects nested to any depth, including objects inside arrays.
void MaskPasswords(Json::Value& value);

} }
