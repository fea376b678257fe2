#include "JSON/StyledText.h"

#include "JSON/ValueText.h"

#include <gtest/gtest.h>

#include <string>

using corvanti::JSON::StringToValue;
using corvanti::JSON::StyledText;

namespace {

// The message log's styled text is toStyledString's, byte for byte, whatever the value.
TEST(StyledText, IsTheTextOfToStyledString)
{
    const char* const cases[] = {
        "null",
        "0",
        "-12.5",
        "\"line\\nbreak \\\"quoted\\\" \\u00e9\"",
        "[]",
        "{}",
        "[1, 2, 3]",
        "[\"a\", true, null, 1.5]",
        "[[1], {\"a\": 1}]",
        "[\"a long enough element\", \"another long enough element\", \"and one more to wrap\"]",
        "{\"cmd\": \"notify_list_devs\", \"devs\": {\"d1\": {\"st\": \"shr\", \"cls\": [8, 6, 80], \"empty\": {}}}}",
        "// a leading comment\n{\"a\": 1 // a trailing one\n}",
    };
    for (const char* text : cases) {
        Json::Value value;
        ASSERT_TRUE(StringToValue(text, value)) << text;
        EXPECT_EQ(StyledText(value), value.toStyledString()) << text;
    }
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

}
