// The web service's time stamp against this computer's clock.

#include "Web/LoginClock.h"

#include <gtest/gtest.h>

#include <cstdint>

using corvanti::control::IsClockSkewed;
using corvanti::control::LeadingInt32;

namespace {

// Leading white space and one sign are accepted, then digits are read up to the first other
// character: "\t-17x" gives -17, while " + 3" gives 0 because no digit follows the sign directly.
TEST(LoginClock, LeadingNumber)
{
    const struct
    {
        const char* text;
        // Numbers outside the 32-bit range stop at the nearer limit, so 2147483648 gives
        // 2147483647.
        int32_t value;
    } rows[] = {
        {"", 0},
        {"0", 0},
        {"1700000000", 1700000000},
        {"  42", 42},
        {"\t-17x", -17},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {" + 3", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        {"1.5e3", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(LeadingInt32(row.text), row.value);
    }
}

TEST(LoginClock, SkewOfMoreThanAnHour)
{
    // The limit itself still counts as agreement in both directions: 3600 seconds apart passes,
    // 3601 is skewed.
    const int64_t now = 1700000000;
    const struct
    {
        int64_t offset;
        bool skewed;
    } rows[] = {{0, false}, {3600, false}, {-3600, false}, {3601, true}, {-3601, true}, {86400, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.offset);
        EXPECT_EQ(IsClockSkewed(now + row.offset, now), row.skewed);
    }
}

}
