/*
 * Tables of inputs pin down two text helpers. jsonArraySlices cuts the text of a JSON array into
 * the exact text of each element, and gives nothing when the whole is not one balanced array.
 * eventLogText takes an event's text with its parsed object and yields the text for the log, with
 * secrets masked. Neither test needs a bridge or an event loop.
 */
#include "bridge/JsonArraySlices.h"
#include "JsonObjectFromText.h"
#include "logging/SanitizePasswords.h"

#include <gtest/gtest.h>

TEST(JsonArraySlices, ElementsAsTheyStandInTheText)
{
    const struct
    {
        const char* text;
        std::vector<std::string_view> slices;
    } cases[] = {
        {"[]", {}},
        {" [ 1 , \"a,]\" ]\n", {"1", "\"a,]\""}},
        {R"([{"a":[1,2]},{"b":"}\"{"}])", {R"({"a":[1,2]})", R"({"b":"}\"{"})"}},
        {"[1,]", {"1", ""}},
        // Not one balanced array: no slices.
        {"[1,2", {}},
        {"{\"a\":1}", {}},
        {"[\"open]", {}},
        {"[1]]", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonArraySlices(c.text), c.slices) << c.text;
}

TEST(EventLogText, LibraryTextUnlessSomethingInItCanBeSecret)
{
    const char* plain = R"({"event":"banner","x":"password"})";
    EXPECT_EQ(eventLogText(plain, JsonObjectFromText(plain)), plain);

    // The last text spells its key with an escape, so a search of the raw text for the word would
    // miss it; the parsed key has to count.
    for (const char* secret : {R"({"event":"x","proxy_auth":{"proxy_passwd":"hunter2"}})",
                               R"({"event":"x","password":"hunter2"})",
                               R"({"event":"x","symmetric_key":"hunter2"})",
                               R"({"event":"x","passw\u006frd":"hunter2"})"}) {
        const std::string text = eventLogText(secret, JsonObjectFromText(secret));
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_NE(text.find("*****"), std::string::npos) << text;
    }
    // Without the library's text the event is written again, masked.
    const char* masked = R"({"event":"x","password":"hunter2"})";
    EXPECT_EQ(eventLogText({}, JsonObjectFromText(masked)), R"({"event":"x","password":"*****"})");
}
