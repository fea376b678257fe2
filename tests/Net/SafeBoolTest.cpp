/*
 * Checks how parsed JSON values become flags and text, first for whole values and then for named
 * members of an object, including what comes back when the member or the object itself is missing.
 */
#include "Net/SafeBool.h"

#include "JsonFromText.h"

#include <gtest/gtest.h>

using corvanti::Net::FlagMember;
using corvanti::Net::safe_bool;
using corvanti::Net::TextMember;

namespace {

}

TEST(SafeBool, Table)
{
    // Numbers are true unless they equal zero, so -3 and 0.5 pass and 0.0 does not. Of the texts
    // here only the exact lower-case "true" counts: "1" in quotes is false although the number 1
    // is true.
    struct Case { const char* json; bool expected; };
    const Case cases[] = {
        {"true", true},    {"false", false}, {"1", true},       {"0", false},     {"-3", true},
        {"0.5", true},     {"0.0", false},   {"\"true\"", true}, {"\"TRUE\"", false}, {"\"True\"", false},
        {"\"yes\"", false}, {"\"1\"", false}, {"\"\"", false},   {"null", false},  {"[true]", false},
        {"{\"a\": true}", false}, {"18446744073709551615", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safe_bool(JsonFromText(c.json)), c.expected) << c.json;
}

TEST(SafeBool, MissingMemberTakesTheGivenDefault)
{
    Json::Value object = JsonFromText(R"({"enabled": "true", "dns": false})");
    // Each default is the opposite of the stored value, so returning the default by mistake would
    // fail.
    EXPECT_TRUE(FlagMember(object, "enabled", false));
    EXPECT_FALSE(FlagMember(object, "dns", true));
    EXPECT_TRUE(FlagMember(object, "missing", true));
    EXPECT_FALSE(FlagMember(object, "missing", false));
    // Not an object at all: every member is missing, and nothing throws.
    EXPECT_TRUE(FlagMember(JsonFromText("[1, 2]"), "dns", true));
    EXPECT_FALSE(FlagMember(JsonFromText("\"text\""), "enabled", false));
}

TEST(SafeBool, MembersAsText)
{
    Json::Value object = JsonFromText(R"({"host": "proxy.test", "port": 3128, "big": 18446744073709551615,
                                   "neg": -5, "flag": true, "none": null, "list": [1, "a"], "real": 0.5})");
    EXPECT_EQ(TextMember(object, "host"), "proxy.test");
    EXPECT_EQ(TextMember(object, "port"), "3128");
    // The largest unsigned 64-bit number: a detour through a double or a signed integer would
    // change its digits.
    EXPECT_EQ(TextMember(object, "big"), "18446744073709551615");
    EXPECT_EQ(TextMember(object, "neg"), "-5");
    EXPECT_EQ(TextMember(object, "flag"), "true");
    EXPECT_EQ(TextMember(object, "none"), "");
    EXPECT_EQ(TextMember(object, "missing"), "");
    EXPECT_EQ(TextMember(object, "list"), "[1,\"a\"]");
    EXPECT_EQ(TextMember(object, "real"), "0.5");
    EXPECT_EQ(TextMember(JsonFromText("42"), "host"), "");
}
