/*
 * Checks the estimate of the memory a Json::Value holds: texts, member names and array nodes must
 * count, and counting must stop soon after a given limit. Most checks are lower bounds, since node
 * sizes depend on the library.
 */
#include "JSON/HeldBytes.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>

using corvanti::JSON::HeldBytes;

namespace {

// The largest size_t, a limit that no count can pass.
const size_t kNoLimit = static_cast<size_t>(-1);

}

TEST(HeldBytes, CountsTextsMembersAndElements)
{
    const size_t scalar = HeldBytes(Json::Value(7), kNoLimit);
    EXPECT_GE(scalar, sizeof(Json::Value));
    EXPECT_EQ(HeldBytes(Json::Value(std::string(1000000, 'x')), kNoLimit), scalar + 1000000);

    Json::Value object(Json::objectValue);
    object["name"] = std::string(100, 'n');
    object[std::string(50, 'k')] = 1;
    Json::Value nested(Json::arrayValue);
    nested.append(object);
    nested.append(object);
    const size_t one = HeldBytes(object, kNoLimit);
    // 100 for the text, 4 for the key "name" and 50 for the long key.
    EXPECT_GE(one, scalar + 100 + 4 + 50);
    // Each element costs its node beside what it holds.
    EXPECT_GT(HeldBytes(nested, kNoLimit), 2 * one);
    EXPECT_GT(HeldBytes(nested, kNoLimit) - 2 * one, scalar);
}

TEST(HeldBytes, StopsCountingOncePastTheLimit)
{
    Json::Value many(Json::arrayValue);
    for (int i = 0; i < 10000; ++i)
        many.append(std::string(100, 'x'));
    const size_t all = HeldBytes(many, kNoLimit);
    EXPECT_GT(all, 1000000u);
    const size_t cut = HeldBytes(many, 5000);
    EXPECT_GT(cut, 5000u);
    // One element past the limit at most, not the whole array.
    EXPECT_LT(cut, 5000u + 1000u);
}
