#pragma once

#include <json/value.h>

#include <cstddef>

namespace corvanti { namespace JSON {

// Roughly the memory a value holds: its nodes, member names and texts. The count stops once it
// has passed limit (the result is then above limit), so a check against a bound costs no more
// than the bound's worth of the value.
size_t HeldBytes(const Json::Value& value, size_t limit);

} }
