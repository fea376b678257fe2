#include "JSON/StyledText.h"

#include "JSON/PasswordMasking.h"
#include "JSON/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using corvanti::JSON::MessageLogText;
using corvanti::JSON::StringToValue;
using corvanti::JSON::StyledText;

namespace {

// The message log's text as a copy gives it: the protocol's members taken out, the passwords
// masked, the rest styled by jsoncpp; empty when nothing is left.
std::string ByCopy(const Json::Value& message)
{
    Json::Value copy = message;
    if (copy.isObject()) {
        copy.removeMember("cmd");
        copy.removeMember("tag");
        copy.removeMember("err");
    }
    corvanti::JSON::MaskPasswords(copy);
    if (copy.isNull() || ((copy.isObject() || copy.isArray()) && copy.empty()))
        return std::string();
    return copy.toStyledString();
}

// Values that JSON text cannot carry: bytes that are no UTF-8, NULs, every control character.
std::vector<Json::Value> OddValues()
{
    std::vector<Json::Value> values;
    const std::string texts[] = {
        std::string("nul\0inside", 10), std::string("a\0", 2), "\x01\x1f\x7f", "\xff\xfe", "\xc3", "\xe2\x82",
        "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "tab\there", "\xe2\x80\xae bidi",
    };
    for (const std::string& text : texts) {
        Json::Value message(Json::objectValue);
        message["cmd"] = "odd";
        message["text"] = Json::Value(text.data(), text.data() + text.size());
        message[text] = 1;
        Json::Value nested(Json::arrayValue);
        nested.append(Json::Value(text.data(), text.data() + text.size()));
        message["list"] = nested;
        values.push_back(message);
    }
    Json::Value numbers(Json::objectValue);
    for (double real : { 0.1, -0.0, 1e300, 5e-324, 123456789.125, 1.0 / 3 })
        numbers["reals"].append(real);
    numbers["reals"].append(std::numeric_limits<double>::infinity());
    numbers["reals"].append(std::nan(""));
    numbers["min"] = Json::Value(std::numeric_limits<Json::LargestInt>::min());
    numbers["max"] = Json::Value(std::numeric_limits<Json::LargestUInt>::max());
    values.push_back(numbers);
    return values;
}

// The kept buffer never mixes one text into the next, also after a bigger one.
TEST(StyledText, EachTextStandsAlone)
{
    Json::Value big(Json::arrayValue);
    for (int i = 0; i < 100000; ++i)
        big.append("item " + std::to_string(i));
    const std::string bigText = StyledText(big);
    EXPECT_EQ(bigText, big.toStyledString());
    const Json::Value small(7);
    EXPECT_EQ(StyledText(small), "7\n");
    EXPECT_EQ(StyledText(big), bigText);
}

// The message log's text is what a masked copy without "cmd", "tag" and "err" styles to, and
// StyledText is toStyledString's text, byte for byte, whatever the value.
TEST(MessageLogText, IsTheTextOfTheMaskedCopy)
{
    const char* const cases[] = {
        "null",
        "0",
        "-12.5",
        "\"line\\nbreak \\\"quoted\\\" \\u00e9\"",
        "[1, 2, 3]",
        "[\"a\", true, null, 1.5]",
        "[[1], {\"a\": 1}]",
        "{\"cmd\": \"notify_list_devs\", \"devs\": {\"d1\": {\"st\": \"shr\", \"cls\": [8, 6, 80], \"empty\": {}}}}",
        "{}",
        "[]",
        "7",
        "\"text\"",
        "{\"cmd\": \"x\", \"tag\": \"t-1\", \"err\": \"OK\"}",
        "{\"cmd\": \"x\", \"tag\": 5, \"err\": null, \"a\": 1}",
        "{\"tag\": \"t\", \"empty\": {}, \"none\": []}",
        "[{\"cmd\": \"kept in an array\", \"password\": \"p\"}, 1, [2, {\"passwd\": [1]}]]",
        "{\"auth\": {\"user\": \"u\", \"passwd\": \"p\"}, \"password\": {\"inner\": \"searched\"}}",
        "{\"proxy_passwd\": [1, 2], \"symmetric_key\": null, \"list\": [{\"password\": 1}, \"password\"]}",
        "{\"nested\": {\"cmd\": \"kept below the top\", \"tag\": 1, \"err\": 2}}",
        "{\"unicode \\u00e9\": \"\\u00e9 \\ud83d\\ude00 \\u200f \\\" \\\\ \\/ \\n\\r\\b\\f\\t\"}",
        "{\"a\": [[[]], [{}], [[1, 2], [3]]], \"b\": [\"a long enough element\", \"another long enough one\", \"more\"]}",
        "{\"reals\": [1.5, -2.25, 0.1, 1e-7, 3e21, 100.0], \"ints\": [-9223372036854775808, 18446744073709551615]}",
        "// a leading comment\n{\"cmd\": \"c\", \"a\": 1 // a trailing one\n, \"password\": \"p\"}",
        "{\"cmd\": \"c\", \"list\": [1, // after one\n 2]}",
    };
    for (const char* text : cases) {
        Json::Value value;
        ASSERT_TRUE(StringToValue(text, value)) << text;
        EXPECT_EQ(MessageLogText(value), ByCopy(value)) << text;
        EXPECT_EQ(StyledText(value), value.toStyledString()) << text;
    }
    for (const Json::Value& value : OddValues()) {
        EXPECT_EQ(MessageLogText(value), ByCopy(value)) << value.toStyledString();
        EXPECT_EQ(StyledText(value), value.toStyledString()) << value.toStyledString();
    }
}

// The message is read as it is: it keeps its protocol members and its passwords.
TEST(MessageLogText, LeavesTheMessageAsItIs)
{
    Json::Value message;
    ASSERT_TRUE(StringToValue("{\"cmd\": \"c\", \"tag\": \"t\", \"password\": \"p\"}", message));
    const Json::Value before = message;
    EXPECT_EQ(MessageLogText(message), "{\n\t\"password\" : \"*****\"\n}\n");
    EXPECT_EQ(message, before);
}

}
