/*
 * Reads a number from the start of a text without failing, and judges whether two clocks given in
 * seconds are too far apart.
 */
#include "Web/LoginClock.h"

#include <cctype>
#include <limits>

namespace corvanti { namespace control {

namespace {

// A difference of up to an hour (a time zone or summer time set wrong) is not called a wrong
// clock.
const int64_t kMaxSkewSeconds = 3600;

}

int32_t LeadingInt32(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Holds the largest allowed magnitude, which is one higher for negative numbers: 2147483648
    // against 2147483647. It needs 64 bits for that reason.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        // Clamping stops the loop at once, so value stays far below the 64-bit range however many
        // digits follow.
        if (value >= limit) {
            value = limit;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

bool IsClockSkewed(int64_t serverSeconds, int64_t localSeconds)
{
    const int64_t difference = serverSeconds - localSeconds;
    // The limit itself is still accepted: 3600 seconds either way is no skew, 3601 is.
    return difference > kMaxSkewSeconds || difference < -kMaxSkewSeconds;
}

} }
