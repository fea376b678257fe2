#include "JSON/ValueText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

using corvanti::JSON::AsString;
using corvanti::JSON::StringToValue;
using corvanti::JSON::ValueToString;

namespace {

Json::Value Parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(StringToValue(text, value)) << text;
    return value;
}

struct TextCase
{
    Json::Value value;
    std::string text;
};

TEST(AsString, FollowsTheSystemsRules)
{
    const double inf = std::numeric_limits<double>::infinity();
    Json::Value withNulKey(Json::objectValue);
    withNulKey[std::string("a\0b", 3)] = 1;
    const TextCase cases[] = {
        {Json::Value(), ""},
        {Json::Value(-5), "-5"},
        {Json::Value(0), "0"},
        {Json::Value(Json::UInt(11235)), "11235"},
        {Json::Value(Json::Int64(4294967296LL)), "4294967296"},
        {Json::Value(std::numeric_limits<Json::Int64>::min()), "-9223372036854775808"},
        {Json::Value(std::numeric_limits<Json::UInt64>::max()), "18446744073709551615"},
        {Json::Value(0.5), "0.5"},
        {Json::Value(0.1), "0.1"},
        {Json::Value(1.0), "1"},
        {Json::Value(-2.5), "-2.5"},
        {Json::Value(100.0), "100"},
        {Json::Value(-0.0), "-0"},
        {Json::Value(0.0), "0"},
        {Json::Value(123456.789), "123456.789"},
        {Json::Value(1e15), "1000000000000000"},
        {Json::Value(1e16), "1e+16"},
        {Json::Value(1.5e300), "1.5e+300"},
        {Json::Value(0.0001), "0.0001"},
        {Json::Value(0.00001), "1e-05"},
        {Json::Value(1.25e-7), "1.25e-07"},
        // Exact where 16 digits are not: these need 17.
        {Json::Value(0.1 + 0.2), "0.30000000000000004"},
        {Json::Value(DBL_MAX), "1.7976931348623157e+308"},
        {Json::Value(100.0 / 3), "33.333333333333336"},
        {Json::Value(2.0 / 3), "0.6666666666666666"},
        {Json::Value(12345678901234567890.0), "1.2345678901234567e+19"},
        {Json::Value(5e-324), "5e-324"},
        {Json::Value(std::nan("")), "null"},
        {Json::Value(inf), "1e+9999"},
        {Json::Value(-inf), "-1e+9999"},
        {Json::Value("text"), "text"},
        {Json::Value(""), ""},
        {Json::Value(std::string("a\0b", 3)), std::string("a\0b", 3)},
        {Json::Value(true), "true"},
        {Json::Value(false), "false"},
        {Json::Value(Json::arrayValue), "[]"},
        {Json::Value(Json::objectValue), "{}"},
        {Parse("{\"b\":[true,null],\"a\":1}"), "{\"a\":1,\"b\":[true,null]}"},
        {Parse("[0.1,2.5,1e300,-7,18446744073709551615]"), "[0.1,2.5,1e+300,-7,18446744073709551615]"},
        {Parse("{\"k\":\"q\\\"b\\\\s\\/\\n\\r\\t\\b\\f\\u0001\\u001f \\u007f\"}"),
         "{\"k\":\"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\\u001f \x7f\"}"},
        // Other bytes pass as they are, valid UTF-8 or not.
        {Parse("[\"\xc3\xbc\"]"), "[\"\xc3\xbc\"]"},
        {withNulKey, "{\"a\\u0000b\":1}"},
        {Parse("{\"z\":{},\"B\":[],\"a\":[[]]}"), "{\"B\":[],\"a\":[[]],\"z\":{}}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsString(c.value), c.text);
        EXPECT_EQ(AsString(c.value).find('\n'), std::string::npos);
    }
}

TEST(AsString, ArraysAndObjectsInsideUseTheSameNumberText)
{
    Json::Value array(Json::arrayValue);
    array.append(Json::Value(0.1 + 0.2));
    array.append(Json::Value(std::numeric_limits<double>::infinity()));
    array.append(Json::Value(std::nan("")));
    array.append(Json::Value(std::string("\xff\0", 2)));
    EXPECT_EQ(AsString(array), std::string("[0.30000000000000004,1e+9999,null,\"\xff\\u0000\"]"));
}

// Where "%.16g" is already exact and shortest, the text is exactly printf's.
TEST(AsString, AgreesWithPrintfWhereSixteenDigitsAreExact)
{
    const double numbers[] = {0.1, 0.5, 1.0, -3.75, 1e15, 1e16, 1e-4, 1e-5, 123.456, 1e21, 1e-300, 65536.0,
                              299792.458, -1234567890.125, 6.02214076e23};
    for (double number : numbers) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.16g", number);
        EXPECT_EQ(AsString(Json::Value(number)), text);
    }
}

TEST(AsString, RealsReadBackExactly)
{
    std::mt19937_64 random(1107);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof(number));
        if (!std::isfinite(number))
            continue;
        const std::string text = AsString(Json::Value(number));
        ASSERT_LE(text.size(), 24u) << text;
        const double back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&back, &number, sizeof(back)), 0) << text;
        // Shortest: one digit fewer would not read back.
        char shorter[40];
        std::snprintf(shorter, sizeof(shorter), "%.*g", 15, number);
        if (std::strtod(shorter, nullptr) == number) {
            ASSERT_LE(text.size(), std::strlen(shorter)) << text << " vs " << shorter;
        }
    }
}

TEST(ValueToString, EndsWithALineEnd)
{
    EXPECT_EQ(ValueToString(Json::Value(Json::objectValue)), "{}\n");
    EXPECT_EQ(ValueToString(Json::Value()), "null\n");
    EXPECT_EQ(ValueToString(Json::Value("x")), "\"x\"\n");
    EXPECT_EQ(ValueToString(Json::Value(11235)), "11235\n");
    EXPECT_EQ(ValueToString(Parse("{ \"b\" : [ true, null ], \"a\" : 1 }")), "{\"a\":1,\"b\":[true,null]}\n");
}

TEST(StringToValue, ParsesJsonTextWithComments)
{
    Json::Value value;
    ASSERT_TRUE(StringToValue("// leading comment\n{\"a\": [1, 2.5, \"x\"], /* inner */ \"b\": null}", value));
    EXPECT_EQ(AsString(value), "{\"a\":[1,2.5,\"x\"],\"b\":null}");
    ASSERT_TRUE(StringToValue("\"\\u00fc\\u0000\"", value));
    EXPECT_EQ(AsString(value), std::string("\xc3\xbc\0", 3));
}

TEST(StringToValue, RefusesInvalidTextWithoutThrowing)
{
    const std::string cases[] = {
        "",
        "{",
        "[1,]",
        "{\"a\" 1}",
        "\"unterminated",
        "tru",
        "1e+9999",
        std::string(100000, '['),
        std::string(5000, '[') + std::string(5000, ']'),
        "{\"a\":" + std::string(2000, '{'),
    };
    for (const auto& text : cases) {
        Json::Value value;
        EXPECT_FALSE(StringToValue(text, value)) << text.substr(0, 20);
    }
}

TEST(StringToValue, ReadsBackWhatValueToStringWrites)
{
    Json::Value original = Parse("{\"s\":\"q\\\"\\\\\\n\\u0001\xc3\xbc\",\"n\":[-1,0,18446744073709551615,"
                                 "-9223372036854775808,0.1,1e-300],\"o\":{\"\":{}},\"t\":true,\"z\":null}");
    original["nul"] = Json::Value(std::string("a\0b", 3));
    original[std::string("k\0ey", 4)] = 0.30000000000000004;
    Json::Value back;
    ASSERT_TRUE(StringToValue(ValueToString(original), back));
    EXPECT_EQ(back, original);
    EXPECT_EQ(AsString(back), AsString(original));
}

}
