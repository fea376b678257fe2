#pragma once

#include <cstdint>
#include <string>

namespace corvanti { namespace control {

// The leading decimal number of a text as a 32-bit integer: leading blanks and a sign are
// allowed, a value out of range is clamped, and a text that does not begin with a number gives 0.
int32_t LeadingInt32(const std::string& text);

// True when the web service's clock (seconds) and this computer's differ by more than an hour.
bool IsClockSkewed(int64_t serverSeconds, int64_t localSeconds);

} }
