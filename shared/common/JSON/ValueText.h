#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace JSON {

// The any-value text rule, which gives every value a text (the control library's
// fields::ScalarText instead gives containers none):
// null -> "", integers their decimal text, reals printf's "%.16g" with a decimal point
// (not always exact; "null", "1e+9999", "-1e+9999" for NaN and the infinities),
// strings themselves, booleans "true"/"false", arrays and objects their compact JSON
// text without a line end. Never throws, whatever the kind of the value.
std::string AnyValueText(const Json::Value& value);

// Compact JSON text of the value followed by "\n".
std::string ValueToString(const Json::Value& value);

// Parses JSON text (comments allowed) into value, its texts made valid UTF-8 (RepairTexts);
// false when the text is not valid JSON, in which case value may hold a partial result.
bool StringToValue(const std::string& text, Json::Value& value);

} }
