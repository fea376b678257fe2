/*
 * Checks the UTF-8 helpers against a table of well-formed and broken byte sequences. The three
 * functions have to agree: a text is valid exactly when repairing it changes nothing, and repaired
 * text is itself valid.
 */
#include "Core/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvanti::Core;

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

}

TEST(Utf8, RepairKeepsValidTextAndReplacesEachIllFormedSubpart)
{
    struct Case
    {
        const char* what;
        std::string in, out;
    };
    // One replacement stands for the longest piece that could still have begun a character: E2 82
    // cut short gives one, while E0 80 AF gives three, because 80 may not follow E0. The text with
    // a NUL is built with its length, or it would end at the NUL.
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII with NUL and controls", std::string("a\0b\x01\x7F", 5), std::string("a\0b\x01\x7F", 5)},
        {"two, three and four bytes kept", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"edges of the ranges kept", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"stray bytes", "Bad \xFF\xFE name", "Bad " + R + R + " name"},
        {"lone continuation bytes", "a\x80\xBF" "b", "a" + R + R + "b"},
        {"truncated two bytes at the end", "x\xC3", "x" + R},
        {"truncated three bytes at the end", "x\xE2\x82", "x" + R},
        {"truncated four bytes before ASCII", "\xF0\x9F\x98y", R + "y"},
        {"truncated sequence before a valid one", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
        {"overlong two bytes", "\xC0\xAF\xC1\xBF", R + R + R + R},
        {"overlong three bytes", "\xE0\x80\xAF", R + R + R},
        {"overlong four bytes", "\xF0\x80\x80\xAF", R + R + R + R},
        {"high surrogate", "\xED\xA0\x80", R + R + R},
        {"low surrogate", "\xED\xBF\xBF", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"lead bytes that never start a sequence", "\xF5\x80\xF8\xFF", R + R + R + R},
        {"the replacement character itself kept", R, R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8::Repaired(c.in), c.out);
        EXPECT_EQ(Utf8::IsValid(c.in), c.in == c.out);
        EXPECT_TRUE(Utf8::IsValid(c.out));
    }
}

TEST(Utf8, ValidPrefixEndsBeforeTheFirstIllFormedByte)
{
    EXPECT_EQ(Utf8::ValidPrefix("abc"), 3u);
    // The result counts bytes, not characters: two letters and a two-byte character make 4. The
    // literal is split because "c" and "d" would otherwise be read as part of the hex escape.
    EXPECT_EQ(Utf8::ValidPrefix("ab\xC3\xA9\xFF" "cd"), 4u);
    EXPECT_EQ(Utf8::ValidPrefix("\xE2\x82"), 0u);
}
