/*
 * Pins down the compact JSON text byte for byte and how it is read back. AnyValueText is tested
 * for display, where a top-level string is bare and null is empty, and ValueToString for whole
 * lines of valid JSON that StringToValue can parse. Much of the work goes into reals: they are
 * written with sixteen significant digits, which is stable as text but not exact as a number.
 * Table cases fix the rules, random doubles are compared with printf, and one test switches the
 * process locale for a while.
 */
#include "JSON/ValueText.h"

#include "JSON/CompactWriter.h"
#include "JsonFromText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

using corvanti::JSON::AnyValueText;
using corvanti::JSON::StringToValue;
using corvanti::JSON::ValueToString;

namespace {

struct TextCase
{
    Json::Value value;
    std::string text;
};

TEST(AnyValueText, FollowsTheSystemsRules)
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
        {Json::Value(std::nan("")), "null"},
        {Json::Value(inf), "1e+9999"},
        {Json::Value("text"), "text"},
        {Json::Value(""), ""},
        {Json::Value(std::string("a\0b", 3)), std::string("a\0b", 3)},
        {Json::Value(true), "true"},
        {Json::Value(false), "false"},
        {Json::Value(Json::arrayValue), "[]"},
        {Json::Value(Json::objectValue), "{}"},
        {JsonFromText("{\"b\":[true,null],\"a\":1}"), "{\"a\":1,\"b\":[true,null]}"},
        {JsonFromText("[0.1,2.5,1e300,-7,18446744073709551615]"), "[0.1,2.5,1e+300,-7,18446744073709551615]"},
        {JsonFromText("{\"k\":\"q\\\"b\\\\s\\/\\n\\r\\t\\b\\f\\u0001\\u001f \\u007f\"}"),
         "{\"k\":\"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\\u001f \x7f\"}"},
        // Other bytes pass as they are, valid UTF-8 or not.
        {JsonFromText("[\"\xc3\xbc\"]"), "[\"\xc3\xbc\"]"},
        {withNulKey, "{\"a\\u0000b\":1}"},
        {JsonFromText("{\"z\":{},\"B\":[],\"a\":[[]]}"), "{\"B\":[],\"a\":[[]],\"z\":{}}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnyValueText(c.value), c.text);
        // Control characters inside containers are escaped and no layout is added, so each of
        // these texts fits on one line.
        EXPECT_EQ(AnyValueText(c.value).find('\n'), std::string::npos);
    }
}

struct RealCase
{
    double number;
    const char* text;
};

// Sixteen significant digits, so some reals read back as a neighbouring double.
TEST(AnyValueText, RealsAreSixteenSignificantDigits)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The form follows %.16g: an exponent appears from 1e16 upwards and below 0.0001, so 1e15 is
    // written out in full and 0.00001 becomes 1e-05. 9007199254740993 has no double of its own and
    // is already ...992 before it is written. NaN and the infinities have no JSON form and get the
    // substitutes at the end.
    const RealCase cases[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1e21, "1e+21"},
        {5e-324, "4.940656458412465e-324"},
        {-0.0, "-0"},
        {0.0, "0"},
        {123456789012345678.0, "1.234567890123457e+17"},
        {1.5, "1.5"},
        {100.0, "100"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {1e15, "1000000000000000"},
        {1e16, "1e+16"},
        {9007199254740993.0, "9007199254740992"},
        {1.5e300, "1.5e+300"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.25e-7, "1.25e-07"},
        {DBL_MAX, "1.797693134862316e+308"},
        {100.0 / 3, "33.33333333333334"},
        {2.0 / 3, "0.6666666666666666"},
        {std::nan(""), "null"},
        {-std::nan(""), "null"},
        {inf, "1e+9999"},
        {-inf, "-1e+9999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnyValueText(Json::Value(c.number)), c.text) << c.text;
        // The "x" already in the string shows that AppendReal adds to its output and does not
        // replace it.
        std::string appended = "x";
        corvanti::JSON::CompactWriter::AppendReal(c.number, appended);
        EXPECT_EQ(appended, std::string("x") + c.text);
    }
}

TEST(AnyValueText, ArraysAndObjectsInsideUseTheSameNumberText)
{
    Json::Value array(Json::arrayValue);
    array.append(Json::Value(0.1 + 0.2));
    array.append(Json::Value(std::numeric_limits<double>::infinity()));
    array.append(Json::Value(std::nan("")));
    // The length of 2 takes in the NUL. The byte 0xff, which is no valid UTF-8, passes through,
    // but the NUL is escaped.
    array.append(Json::Value(std::string("\xff\0", 2)));
    EXPECT_EQ(AnyValueText(array), std::string("[0.3,1e+9999,null,\"\xff\\u0000\"]"));
}

// Any finite double: exactly printf's text, and that text reads back as a double with
// the same text, even where the double itself differs.
TEST(AnyValueText, AgreesWithPrintfAndItsTextIsStable)
{
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(1107);
    int inexact = 0;
    for (int i = 0; i < 100000; ++i) {
        // Random bits, not random values, reach all magnitudes from the smallest to the largest.
        // Patterns that stand for NaN or infinity are skipped.
        uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof(number));
        if (!std::isfinite(number))
            continue;
        // The longest text has a sign, sixteen digits, a point and an exponent such as e-308: 23
        // characters and the NUL.
        char expected[40];
        std::snprintf(expected, sizeof(expected), "%.16g", number);
        const std::string text = AnyValueText(Json::Value(number));
        ASSERT_EQ(text, expected);
        const double back = std::strtod(text.c_str(), nullptr);
        if (std::isinf(back))
            continue; // the few largest reals, see RefusesTheTextOfTheLargestReals
        if (back != number)
            ++inexact;
        // Writing the neighbour that was read back must give the same text again, so repeated
        // writing and reading does not drift further.
        ASSERT_EQ(AnyValueText(Json::Value(back)), text);
    }
    // About half of all doubles need a seventeenth digit.
    EXPECT_GT(inexact, 1000);
}

// Calls the replacement directly with text as printf would give it under a comma locale, so it is
// tested even where no such locale is installed. Text without a comma, and an empty range, pass
// unchanged.
TEST(CompactWriter, TurnsADecimalCommaIntoAPoint)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1,5", "1.5"},
        {"-4,940656458412465e-324", "-4.940656458412465e-324"},
        {"1,797693134862316e+308", "1.797693134862316e+308"},
        {"0.3", "0.3"},
        {"100", "100"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string out = "[";
        corvanti::JSON::CompactWriter::AppendWithDecimalPoint(c.first, c.first + std::strlen(c.first), out);
        EXPECT_EQ(out, std::string("[") + c.second);
    }
}

// printf follows the process locale; the text must not.
TEST(AnyValueText, RealsKeepADecimalPointUnderACommaLocale)
{
    const char* const candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                      "ru_RU.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "de_DE", "fr_FR"};
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    for (const char* name : candidates) {
        // An installed locale need not use a comma, so the separator in force is checked as well
        // as the name.
        if (std::setlocale(LC_NUMERIC, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            found = name;
            break;
        }
    }
    if (!found) {
        // A candidate may have been set and then turned down for its separator, so the old locale
        // is restored here too.
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed; the replacement itself is covered "
                        "by CompactWriter.TurnsADecimalCommaIntoAPoint";
    }
    char printed[40];
    // A control: unless printf itself gives "1,5" now, the checks below would prove nothing.
    std::snprintf(printed, sizeof(printed), "%.16g", 1.5);
    const std::string texts[] = {AnyValueText(Json::Value(1.5)), AnyValueText(Json::Value(0.1 + 0.2)),
                                 AnyValueText(Json::Value(5e-324))};
    Json::Value array(Json::arrayValue);
    array.append(Json::Value(-2.25));
    const std::string arrayText = AnyValueText(array);
    // Restored before the checks, because other tests in this process compare with printf and
    // expect a point.
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_STREQ(printed, "1,5") << found;
    EXPECT_EQ(texts[0], "1.5");
    EXPECT_EQ(texts[1], "0.3");
    EXPECT_EQ(texts[2], "4.940656458412465e-324");
    EXPECT_EQ(arrayText, "[-2.25]");
}

// Here null is written as null and a string keeps its quotes, unlike with AnyValueText, because
// the line has to be valid JSON.
TEST(ValueToString, EndsWithALineEnd)
{
    EXPECT_EQ(ValueToString(Json::Value(Json::objectValue)), "{}\n");
    EXPECT_EQ(ValueToString(Json::Value()), "null\n");
    EXPECT_EQ(ValueToString(Json::Value("x")), "\"x\"\n");
    EXPECT_EQ(ValueToString(Json::Value(11235)), "11235\n");
    EXPECT_EQ(ValueToString(JsonFromText("{ \"b\" : [ true, null ], \"a\" : 1 }")), "{\"a\":1,\"b\":[true,null]}\n");
}

TEST(StringToValue, ParsesJsonTextWithComments)
{
    Json::Value value;
    ASSERT_TRUE(StringToValue("// leading comment\n{\"a\": [1, 2.5, \"x\"], /* inner */ \"b\": null}", value));
    EXPECT_EQ(AnyValueText(value), "{\"a\":[1,2.5,\"x\"],\"b\":null}");
    ASSERT_TRUE(StringToValue("\"\\u00fc\\u0000\"", value));
    EXPECT_EQ(AnyValueText(value), std::string("\xc3\xbc\0", 3));
}

TEST(StringToValue, RefusesInvalidTextWithoutThrowing)
{
    // Besides broken syntax, the list holds text that is well formed but still refused: 1e+9999,
    // which is how infinity is written, lies outside the range of a double, and 5000 balanced
    // brackets are nested too deep. Each must come back as false, not as an exception.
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
    // The reals here, 0.1 and 1e-300, need no more than sixteen digits, so the value read back can
    // be compared for equality. The integers are the limits of the 64-bit types.
    Json::Value original = JsonFromText("{\"s\":\"q\\\"\\\\\\n\\u0001\xc3\xbc\",\"n\":[-1,0,18446744073709551615,"
                                 "-9223372036854775808,0.1,1e-300],\"o\":{\"\":{}},\"t\":true,\"z\":null}");
    original["nul"] = Json::Value(std::string("a\0b", 3));
    Json::Value back;
    ASSERT_TRUE(StringToValue(ValueToString(original), back));
    EXPECT_EQ(back, original);
    EXPECT_EQ(AnyValueText(back), AnyValueText(original));
}

// A real that needs seventeen digits reads back as the sixteen-digit one, whose text is
// the same.
TEST(StringToValue, ReadsBackRealsAsTheirSixteenDigitText)
{
    Json::Value original(Json::objectValue);
    original[std::string("k\0ey", 4)] = 0.1 + 0.2;
    original["t"] = 100.0 / 3;
    Json::Value back;
    ASSERT_TRUE(StringToValue(ValueToString(original), back));
    EXPECT_EQ(ValueToString(back), ValueToString(original));
    ASSERT_TRUE(back[std::string("k\0ey", 4)].isDouble());
    // 0.1 + 0.2 is 0.30000000000000004, is written as 0.3 and so reads back as the double nearest
    // to 0.3. The difference is in the number, not in the text.
    EXPECT_EQ(back[std::string("k\0ey", 4)].asDouble(), 0.3);
    EXPECT_NE(back[std::string("k\0ey", 4)].asDouble(), 0.1 + 0.2);
    EXPECT_EQ(back["t"].asDouble(), 33.33333333333334);
    EXPECT_NE(back["t"].asDouble(), 100.0 / 3);
}

// In sixteen digits the largest reals round up past the range of a double; the reader
// refuses that text as it refuses the text of infinity.
TEST(StringToValue, RefusesTheTextOfTheLargestReals)
{
    // DBL_MAX is about 1.7976931348623157e+308; cut to sixteen digits it rounds up to
    // 1.797693134862316e+308, which is more than a double can hold. The next double below it
    // rounds up in the same way.
    const double largest[] = {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0)};
    for (double number : largest) {
        const std::string line = ValueToString(Json::Value(number));
        Json::Value back;
        EXPECT_FALSE(StringToValue(line, back)) << line;
    }
    // The largest whose text still reads back.
    const double below = 1.797693134862315e+308;
    // This number has sixteen digits as it stands, so nothing is rounded up and it comes back
    // exactly.
    Json::Value back;
    ASSERT_TRUE(StringToValue(ValueToString(Json::Value(below)), back));
    EXPECT_EQ(back.asDouble(), below);
}

}
