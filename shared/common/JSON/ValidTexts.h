#pragma once

#include <json/value.h>

namespace corvanti { namespace JSON {

// Makes every text in value, strings and member names alike, valid UTF-8: each ill-formed
// sequence becomes U+FFFD (Core::Utf8::Repaired). For values parsed from text that comes from
// outside, whose strings may hold any bytes and whose escapes may name lone surrogates.
// A member whose repaired name meets another's replaces it; that loss is logged (MergedNames).
void RepairTexts(Json::Value& value);

} }
