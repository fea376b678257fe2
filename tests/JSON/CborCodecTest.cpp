/*
 * Pins the CBOR codec byte by byte: tables pair values with hex for the encoder, and hex with a
 * value or an exact error text for the decoder. Decode tables run through CheckDecodeCases, which
 * relies on DecodeHex returning an empty string on success and compares values by their Describe
 * text. Generated values then go through encoder and decoder together, and each message is cut
 * short to see that the decoder reports missing data. The remaining tests probe the limits on
 * lengths, integer range, nesting and item count, mostly with one case on either side of the
 * limit.
 */
#include "CborTestHelpers.h"

#include "JSON/CborDecoder.h"
#include "JSON/CborEncoder.h"
#include "JSON/ValidTexts.h"
#include "JsonFromText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using codec_test::Describe;
using codec_test::DecodeHex;
using codec_test::EncodeHex;
using codec_test::FromHex;

namespace {

// Keeps whole numbers real: Real(1.0) must come out as a nine-byte double, whereas the integer 1
// takes the single byte 01.
Json::Value Real(double number)
{
    return Json::Value(number);
}

// Used mainly on hex, where a piece is whole bytes: Repeat("78", 24) stands for 24 bytes of 'x',
// not 48. Zero times gives an empty string.
std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct EncodeCase
{
    Json::Value value;
    std::string hex;
};

TEST(CborEncoder, WritesEachKindInItsShortestHead)
{
    // The initial byte holds the major type in its top three bits and the argument, or a marker
    // for its width, in the low five. A negative n is stored as -1 - n, so -25 has argument 24:
    // 0x20 with marker 24 is 38, followed by 18. That moves the width limits by one, and -256
    // still takes one argument byte where 256 takes two. Members come out in key order, so
    // {"b":1,"a":2} is written with a first.
    const EncodeCase cases[] = {
        {Json::Value(0), "00"},
        {Json::Value(23), "17"},
        {Json::Value(24), "1818"},
        {Json::Value(255), "18ff"},
        {Json::Value(256), "190100"},
        {Json::Value(65535), "19ffff"},
        {Json::Value(65536), "1a00010000"},
        {Json::Value(Json::Int64(4294967295LL)), "1affffffff"},
        {Json::Value(Json::Int64(4294967296LL)), "1b0000000100000000"},
        {Json::Value(Json::UInt(23)), "17"},
        {Json::Value(Json::UInt64(4294967296ULL)), "1b0000000100000000"},
        {Json::Value(std::numeric_limits<Json::UInt64>::max()), "1bffffffffffffffff"},
        {Json::Value(std::numeric_limits<Json::Int64>::max()), "1b7fffffffffffffff"},
        {Json::Value(-1), "20"},
        {Json::Value(-24), "37"},
        {Json::Value(-25), "3818"},
        {Json::Value(-256), "38ff"},
        {Json::Value(-257), "390100"},
        {Json::Value(Json::Int64(-2147483649LL)), "3a80000000"},
        {Json::Value(std::numeric_limits<Json::Int64>::min()), "3b7fffffffffffffff"},
        {Real(1.5), "fb3ff8000000000000"},
        {Real(0.0), "fb0000000000000000"},
        {Real(-0.0), "fb8000000000000000"},
        {Real(1.1), "fb3ff199999999999a"},
        {Real(1.0), "fb3ff0000000000000"},
        {Real(std::numeric_limits<double>::infinity()), "fb7ff0000000000000"},
        {Json::Value(""), "60"},
        {Json::Value("a"), "6161"},
        {Json::Value("IETF"), "6449455446"},
        {Json::Value("\xc3\xbc"), "62c3bc"},
        {Json::Value(std::string("a\0b", 3)), "63610062"},
        {Json::Value(std::string(24, 'x')), "7818" + Repeat("78", 24)},
        {Json::Value(std::string(256, 'x')), "790100" + Repeat("78", 256)},
        {Json::Value(true), "f5"},
        {Json::Value(false), "f4"},
        {Json::Value(), "f6"},
        {Json::Value(Json::arrayValue), "80"},
        {Json::Value(Json::objectValue), "a0"},
        {JsonFromText("[1,[2,3],[4,5]]"), "8301820203820405"},
        {JsonFromText("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]"),
         "98190102030405060708090a0b0c0d0e0f101112131415161718181819"},
        {JsonFromText("{\"b\":1,\"a\":2}"), "a2616102616201"},
        {JsonFromText("{\"a\":1,\"b\":[2,3]}"), "a26161016162820203"},
        {JsonFromText("[\"a\",{\"b\":\"c\"}]"), "826161a161626163"},
    };
    // The hex is compared exactly, so a longer but equally valid head fails; Describe only labels
    // the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(EncodeHex(c.value), c.hex) << Describe(c.value);
}

TEST(CborEncoder, HeadSizesFollowTheArgument)
{
    const struct
    {
        Json::UInt64 n;
        // Whole size of the item: the initial byte plus 0, 1, 2, 4 or 8 argument bytes. The cases
        // stand on both sides of each step.
        size_t bytes;
    } cases[] = {{23, 1}, {24, 2}, {255, 2}, {256, 3}, {65535, 3}, {65536, 5}, {4294967295ULL, 5}, {4294967296ULL, 9}};
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        cbor::encode(Json::Value(c.n), out);
        EXPECT_EQ(out.size(), c.bytes) << c.n;
    }
}

TEST(CborEncoder, ForcedSizeWritesEightBytes)
{
    std::vector<uint8_t> out;
    cbor::Encoder encoder(out);
    // The third argument fixes the width at eight bytes, although 1 would fit in the initial byte;
    // the next call leaves it out and gets the shortest head. mtv writes a head only, so that text
    // head of length 2 brings no text bytes with it, while text2cbor writes 62 and then the two
    // bytes of "ok".
    encoder.mtv(cbor::MajorUnsigned, 1, 8);
    encoder.mtv(cbor::MajorText, 2);
    encoder.int2cbor(-25);
    encoder.text2cbor(std::string("ok"));
    EXPECT_EQ(codec_test::ToHex(out), "1b000000000000000162" "3818" "626f6b");
}

TEST(CborEncoder, AppendsToWhatIsThere)
{
    // The byte already present must survive, since encode adds to the caller's buffer and does not
    // clear it.
    std::vector<uint8_t> out = {0xAA};
    cbor::encode(Json::Value(1), out);
    EXPECT_EQ(codec_test::ToHex(out), "aa01");
}

struct DecodeCase
{
    // Spaces are not used in the hex. A case fills either json or error; where error is set, json
    // is never looked at.
    std::string hex;
    std::string json;  // expected value as JSON text, unless empty
    std::string error; // expected error, unless empty
};

void CheckDecodeCases(const std::vector<DecodeCase>& cases)
{
    for (const auto& c : cases) {
        Json::Value value;
        const std::string error = DecodeHex(c.hex, value);
        EXPECT_EQ(error, c.error) << c.hex;
        // Values are compared only when success was expected and achieved. A decode that fails
        // unexpectedly is thus reported once, by its error text, and not again as a wrong value.
        if (c.error.empty() && error.empty()) {
            EXPECT_EQ(Describe(value), Describe(JsonFromText(c.json))) << c.hex;
        }
    }
}

TEST(CborDecoder, DecodesAndRefusesAsTheCodecDefines)
{
    // The error cases also fix the order of checks. f9 alone is an unsupported type, not
    // incomplete data, so the type is judged before its argument is read. Low five bits of 28 to
    // 31 are refused, which covers 1c and 3f as well as the indefinite lengths 9f, bf and 7f. A
    // key is read as an item before it is checked for being a string, so a19f reports the bad head
    // of the key while a18001 reports a key of the wrong kind.
    CheckDecodeCases({
        {"3a80000000", "-2147483649", ""},
        {"20", "-1", ""},
        {"3818", "-25", ""},
        {"1bffffffffffffffff", "18446744073709551615", ""},
        {"3b7fffffffffffffff", "-9223372036854775808", ""},
        {"fb3ff8000000000000", "1.5", ""},
        {"f4", "false", ""},
        {"f5", "true", ""},
        {"f6", "null", ""},
        {"80", "[]", ""},
        {"a0", "{}", ""},
        {"60", "\"\"", ""},
        {"a1600f", "{\"\":15}", ""},
        // A repeated key keeps its last value; a key is taken whole, a NUL byte in it too.
        {"a2616101616102", "{\"a\":2}", ""},
        {"a26361006201616202", "{\"a\\u0000b\":1,\"b\":2}", ""},
        {"a16361006201", "{\"a\\u0000b\":1}", ""},
        {"a26161016361006202", "{\"a\":1,\"a\\u0000b\":2}", ""},
        // Lengths in longer heads than needed are still read.
        {"1b0000000000000005", "5", ""},
        {"7a0000000161", "\"a\"", ""},
        {"9a00000001f6", "[null]", ""},
        {"", "", "incomplete data"},
        {"f9", "", "unsupported type"},
        {"f93c00", "", "unsupported type"},
        {"fa47c35000", "", "unsupported type"},
        {"9f", "", "unexpected additional info"},
        {"9fff", "", "unexpected additional info"},
        {"bf", "", "unexpected additional info"},
        {"7f6161ff", "", "unexpected additional info"},
        {"1c", "", "unexpected additional info"},
        {"1d", "", "unexpected additional info"},
        {"1e", "", "unexpected additional info"},
        {"3f", "", "unexpected additional info"},
        {"8201", "", "incomplete data"},
        {"0102", "", "extra bytes after data"},
        {"80f6", "", "extra bytes after data"},
        {"a10102", "", "object key should be string"},
        {"a18001", "", "object key should be string"},
        {"a1f601", "", "object key should be string"},
        {"a19f", "", "unexpected additional info"},
        {"a1f9", "", "unsupported type"},
        {"a161", "", "incomplete data"},
        {"a16161", "", "incomplete data"},
        {"646162", "", "incomplete data"},
        {"18", "", "incomplete data"},
        {"1901", "", "incomplete data"},
        {"1a000000", "", "incomplete data"},
        {"1b00000000000000", "", "incomplete data"},
        {"fb3ff80000000000", "", "incomplete data"},
        {"40", "", "unsupported type"},
        {"4401020304", "", "unsupported type"},
        {"c105", "", "unsupported type"},
        {"ff", "", "unsupported type"},
        {"8240", "", "unsupported type"},
    });
}

TEST(CborDecoder, EveryOtherSimpleByteIsUnsupported)
{
    // E0 to FF is the whole of major type 7. Leaving out false, true, null and the 64-bit float,
    // 28 initial bytes remain to be refused.
    for (int b = 0xE0; b <= 0xFF; ++b) {
        if (b == 0xF4 || b == 0xF5 || b == 0xF6 || b == 0xFB)
            continue;
        // Followed by enough bytes for any argument, so that only the type can fail.
        std::vector<uint8_t> bytes(9, 0);
        bytes[0] = static_cast<uint8_t>(b);
        Json::Value value;
        const char* error = nullptr;
        EXPECT_FALSE(cbor::decode(bytes.data(), bytes.size(), value, &error)) << b;
        EXPECT_STREQ(error, "unsupported type") << b;
    }
}

// Lengths and counts are the peer's claims: none may wrap the read position or size an
// allocation (under AddressSanitizer a huge reservation would abort the test).
TEST(CborDecoder, HugeLengthsAndCountsFailWithoutAllocating)
{
    // In the first case the read position after the head is 9, and adding the length 2^64 - 1
    // wraps to 8, inside the ten bytes given. A check of position plus length would pass, so the
    // length has to be compared with what remains. Several counts are far above kMaxItems, yet the
    // error expected is missing data: a claimed count alone must not lead to "too many items".
    CheckDecodeCases({
        {"7bffffffffffffffff41", "", "incomplete data"},
        {"7bfffffffffffffffe4142", "", "incomplete data"},
        {"7b8000000000000000", "", "incomplete data"},
        {"7a00010000" + Repeat("41", 10), "", "incomplete data"},
        {"9bffffffffffffffff01", "", "incomplete data"},
        {"9b7fffffffffffffff" + Repeat("f6", 100), "", "incomplete data"},
        {"9affffffff01", "", "incomplete data"},
        {"bbffffffffffffffff616101", "", "incomplete data"},
        {"baffffffff616101", "", "incomplete data"},
        {"a17bffffffffffffffff00", "", "incomplete data"},
        {"a161617bffffffffffffffff00", "", "incomplete data"},
    });
}

TEST(CborDecoder, NegativeArgumentsFromTwoToTheSixtyThreeAreOutOfRange)
{
    // The value is -1 minus the argument. Argument 2^63 - 1 gives -2^63, the lowest Int64;
    // argument 2^63 would need one less, which does not fit. The last case shows that the error
    // passes unchanged through an enclosing array.
    CheckDecodeCases({
        {"3b7ffffffffffffffe", "-9223372036854775807", ""},
        {"3b7fffffffffffffff", "-9223372036854775808", ""},
        {"3b8000000000000000", "", "integer out of range"},
        {"3bffffffffffffffff", "", "integer out of range"},
        {"813b8000000000000000", "", "integer out of range"},
    });
}

TEST(CborDecoder, NestingIsBoundedAtTheDocumentedDepth)
{
    const size_t limit = cbor::Decoder::kMaxDepth;
    // The cases below are built from limit and would follow a changed constant, so the documented
    // number is pinned here.
    ASSERT_EQ(limit, 256u);
    // The limit counts containers, not scalars: 256 arrays around a 1 are accepted, but a 257th
    // container is refused even when empty. Each 81a16161 opens an array and an object, so 128
    // repeats reach the same depth. In the run of a1 bytes every map is the key of the one before,
    // and the expected error shows that nesting through keys is bounded too.
    CheckDecodeCases({
        {Repeat("81", limit) + "01", Repeat("[", limit) + "1" + Repeat("]", limit), ""},
        {Repeat("a16161", limit) + "01", Repeat("{\"a\":", limit) + "1" + Repeat("}", limit), ""},
        {Repeat("81a16161", limit / 2) + "01",
         Repeat("[{\"a\":", limit / 2) + "1" + Repeat("}]", limit / 2), ""},
        {Repeat("81", limit) + "80", "", "nesting too deep"},
        {Repeat("81", limit) + "a0", "", "nesting too deep"},
        {Repeat("a16161", limit) + "81", "", "nesting too deep"},
        // Far deeper than any stack would survive without the bound.
        {Repeat("81", 1000000), "", "nesting too deep"},
        {Repeat("a1", 1000000), "", "nesting too deep"},
    });
}

TEST(CborDecoder, ReadNumberReportsArgumentAndSize)
{
    const struct
    {
        std::string hex; // initial byte, then what follows
        uint64_t argument;
        // For an argument held in the initial byte, as in 17, size is reported as 1 although no
        // byte is consumed. In the wider forms size and consumed agree.
        int size;
        size_t consumed;
    } cases[] = {
        {"17", 23, 1, 0},
        {"1818", 24, 1, 1},
        {"18ff", 255, 1, 1},
        {"190100", 256, 2, 2},
        {"1a00010000", 65536, 4, 4},
        {"1b0000000100000000", 4294967296ULL, 8, 8},
        {"3bffffffffffffffff", 0xFFFFFFFFFFFFFFFFULL, 8, 8},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = FromHex(c.hex);
        // The initial byte is handed to readNumber separately, so the decoder starts one byte
        // later and its position counts argument bytes alone. The 3b case returns the full 2^64 -
        // 1: the major type is ignored here and no range is applied to negatives.
        cbor::Decoder decoder(bytes.data() + 1, bytes.size() - 1);
        uint64_t argument = 0;
        int size = 0;
        ASSERT_TRUE(decoder.readNumber(bytes[0], argument, size)) << c.hex;
        EXPECT_EQ(argument, c.argument) << c.hex;
        EXPECT_EQ(size, c.size) << c.hex;
        EXPECT_EQ(decoder.position(), c.consumed) << c.hex;
        EXPECT_EQ(decoder.error(), nullptr);
    }
}

TEST(CborDecoder, ErrorPointerIsOptional)
{
    // An array of two elements with only one present, so decode has an error to report and nowhere
    // to store it. The second call below takes the same path with no input at all, for which a
    // null data pointer is accepted.
    const uint8_t bytes[] = {0x82, 0x01};
    Json::Value value;
    EXPECT_FALSE(cbor::decode(bytes, sizeof(bytes), value, nullptr));
    EXPECT_FALSE(cbor::decode(nullptr, 0, value, nullptr));
}

// The examples of RFC 8949, Appendix A, that lie within what the codec accepts, and
// those that it must refuse.
TEST(CborDecoder, Rfc8949AppendixA)
{
    // Of the two indefinite strings, 5f fails for its type, since byte strings are refused before
    // their length is considered, and 7f fails for its length, since text is supported.
    // 3bffffffffffffffff is valid CBOR for -2^64 but lies below Int64. In 83018202039f0405ff two
    // good elements come first, and the bad third one still fails the whole array.
    CheckDecodeCases({
        {"00", "0", ""},
        {"01", "1", ""},
        {"0a", "10", ""},
        {"17", "23", ""},
        {"1818", "24", ""},
        {"1819", "25", ""},
        {"1864", "100", ""},
        {"1903e8", "1000", ""},
        {"1a000f4240", "1000000", ""},
        {"1b000000e8d4a51000", "1000000000000", ""},
        {"1bffffffffffffffff", "18446744073709551615", ""},
        {"c249010000000000000000", "", "unsupported type"},
        {"3bffffffffffffffff", "", "integer out of range"},
        {"c349010000000000000000", "", "unsupported type"},
        {"20", "-1", ""},
        {"29", "-10", ""},
        {"3863", "-100", ""},
        {"3903e7", "-1000", ""},
        {"f90000", "", "unsupported type"},
        {"f98000", "", "unsupported type"},
        {"f93c00", "", "unsupported type"},
        {"fb3ff199999999999a", "1.1", ""},
        {"f93e00", "", "unsupported type"},
        {"f97bff", "", "unsupported type"},
        {"fa47c35000", "", "unsupported type"},
        {"fa7f7fffff", "", "unsupported type"},
        {"fb7e37e43c8800759c", "1.0e+300", ""},
        {"f90001", "", "unsupported type"},
        {"f90400", "", "unsupported type"},
        {"f9c400", "", "unsupported type"},
        {"fbc010666666666666", "-4.1", ""},
        {"f97c00", "", "unsupported type"},
        {"f97e00", "", "unsupported type"},
        {"f9fc00", "", "unsupported type"},
        {"fa7f800000", "", "unsupported type"},
        {"fa7fc00000", "", "unsupported type"},
        {"faff800000", "", "unsupported type"},
        {"f4", "false", ""},
        {"f5", "true", ""},
        {"f6", "null", ""},
        {"f7", "", "unsupported type"},
        {"f0", "", "unsupported type"},
        {"f8ff", "", "unsupported type"},
        {"c074323031332d30332d32315432303a30343a30305a", "", "unsupported type"},
        {"c11a514b67b0", "", "unsupported type"},
        {"c1fb41d452d9ec200000", "", "unsupported type"},
        {"d74401020304", "", "unsupported type"},
        {"d818456449455446", "", "unsupported type"},
        {"d82076687474703a2f2f7777772e6578616d706c652e636f6d", "", "unsupported type"},
        {"40", "", "unsupported type"},
        {"4401020304", "", "unsupported type"},
        {"60", "\"\"", ""},
        {"6161", "\"a\"", ""},
        {"6449455446", "\"IETF\"", ""},
        {"62225c", "\"\\\"\\\\\"", ""},
        {"62c3bc", "\"\\u00fc\"", ""},
        {"63e6b0b4", "\"\\u6c34\"", ""},
        {"64f0908591", "\"\\ud800\\udd51\"", ""},
        {"80", "[]", ""},
        {"83010203", "[1,2,3]", ""},
        {"8301820203820405", "[1,[2,3],[4,5]]", ""},
        {"98190102030405060708090a0b0c0d0e0f101112131415161718181819",
         "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]", ""},
        {"a0", "{}", ""},
        {"a201020304", "", "object key should be string"},
        {"a26161016162820203", "{\"a\":1,\"b\":[2,3]}", ""},
        {"826161a161626163", "[\"a\",{\"b\":\"c\"}]", ""},
        {"a56161614161626142616361436164614461656145",
         "{\"a\":\"A\",\"b\":\"B\",\"c\":\"C\",\"d\":\"D\",\"e\":\"E\"}", ""},
        {"5f42010243030405ff", "", "unsupported type"},
        {"7f657374726561646d696e67ff", "", "unexpected additional info"},
        {"9fff", "", "unexpected additional info"},
        {"9f018202039f0405ffff", "", "unexpected additional info"},
        {"9f01820203820405ff", "", "unexpected additional info"},
        {"83018202039f0405ff", "", "unexpected additional info"},
        {"83019f0203ff820405", "", "unexpected additional info"},
        {"9f0102030405060708090a0b0c0d0e0f101112131415161718181819ff", "", "unexpected additional info"},
        {"bf61610161629f0203ffff", "", "unexpected additional info"},
        {"826161bf61626163ff", "", "unexpected additional info"},
        {"bf6346756ef563416d7421ff", "", "unexpected additional info"},
    });
}

TEST(CborDecoder, Rfc8949AppendixANonFiniteDoubles)
{
    // JSON text has no spelling for infinity or NaN, so these cannot go through CheckDecodeCases.
    // Describe gives the bits of a double in hex, which also lets a NaN be compared although it
    // never equals itself.
    const struct
    {
        std::string hex;
        std::string description;
    } cases[] = {
        {"fb7ff0000000000000", "d:7ff0000000000000"},
        {"fb7ff8000000000000", "d:7ff8000000000000"},
        {"fbfff0000000000000", "d:fff0000000000000"},
    };
    for (const auto& c : cases) {
        Json::Value value;
        ASSERT_EQ(DecodeHex(c.hex, value), "") << c.hex;
        EXPECT_EQ(Describe(value), c.description);
    }
}

// Builds a value of random kind. Containers pass on depth - 1, so depth is the greatest number of
// containers inside one another, and a depth of 0 gives a scalar.
Json::Value RandomValue(std::mt19937_64& random, int depth)
{
    // Kinds 7 and 8 are the containers; at depth 0 the range shrinks to 0 to 6, which ends the
    // recursion. Text has two of the numbers and so comes up twice as often as another kind.
    const int kind = static_cast<int>(random() % (depth > 0 ? 9 : 7));
    switch (kind) {
    case 0:
        return Json::Value();
    case 1:
        return Json::Value(random() % 2 == 0);
    case 2:
        // The random shift spreads the numbers over all head widths. Unshifted, nearly every one
        // would need eight argument bytes; an unsigned value shifted by 60 is at most 15 and fits
        // in the initial byte.
        return Json::Value(static_cast<Json::Int64>(random()) >> (random() % 64));
    case 3:
        return Json::Value(static_cast<Json::UInt64>(random()) >> (random() % 64));
    case 4: {
        uint64_t bits = random();
        double number;
        // Copying raw bits reaches every double, including NaN, infinities, subnormals and
        // negative zero, which arithmetic on random numbers would seldom or never produce.
        std::memcpy(&number, &bits, sizeof(number));
        return Json::Value(number);
    }
    case 5:
    case 6: {
        // Lengths run from 0 to 39, on both sides of the step at 24, and the bytes may be NUL or
        // invalid UTF-8.
        std::string text(random() % 40, '\0');
        for (char& c : text)
            c = static_cast<char>(random());
        return Json::Value(text);
    }
    case 7: {
        Json::Value array(Json::arrayValue);
        for (size_t n = random() % 6; n > 0; --n)
            array.append(RandomValue(random, depth - 1));
        return array;
    }
    default: {
        Json::Value object(Json::objectValue);
        for (size_t n = random() % 6; n > 0; --n) {
            // Keys have 0 to 7 letters, so two may be equal; the later member then replaces the
            // earlier and the object ends up smaller than n. Plain letters mean that no key needs
            // repair, only text values.
            std::string key(random() % 8, 'k');
            for (char& c : key)
                c = static_cast<char>('a' + random() % 26);
            object[key] = RandomValue(random, depth - 1);
        }
        return object;
    }
    }
}

TEST(CborCodec, RandomValuesSurviveTheRoundTrip)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        const Json::Value original = RandomValue(random, 5);
        std::vector<uint8_t> bytes;
        cbor::encode(original, bytes);
        Json::Value decoded;
        const char* error = nullptr;
        ASSERT_TRUE(cbor::decode(bytes.data(), bytes.size(), decoded, &error)) << error;
        // Random texts are mostly no UTF-8: they come back repaired.
        Json::Value expected = original;
        // Without this step nearly every random text would differ from what was decoded. The
        // comparison then uses Describe, because a NaN would make equal trees compare unequal.
        corvanti::JSON::RepairTexts(expected);
        ASSERT_EQ(Describe(decoded), Describe(expected));
        // Every strict prefix is incomplete, never anything worse.
        const size_t cut = bytes.size() > 1 ? random() % (bytes.size() - 1) : 0;
        // The cut runs from 0 to size - 2. A one-byte message takes 0 directly, as the modulo
        // would otherwise divide by zero.
        Json::Value partial;
        EXPECT_FALSE(cbor::decode(bytes.data(), cut, partial, &error));
        EXPECT_STREQ(error, "incomplete data");
    }
}

}

namespace {

// One byte of CBOR can make a Json::Value of a hundred bytes, so the item count is bounded.
TEST(CborDecoder, ItemsAreBoundedAtTheDocumentedCount)
{
    const size_t limit = cbor::Decoder::kMaxItems;
    ASSERT_EQ(limit, size_t(1) << 20);
    // The array is an item itself: 1048575 nulls plus the array make exactly 2^20 and pass, and
    // one more null is refused.
    const struct
    {
        size_t elements;
        bool ok;
    } cases[] = {{limit - 1, true}, {limit, false}, {limit * 4, false}};
    for (const auto& c : cases) {
        // 9b announces an eight-byte count, which the loop appends with the highest byte first.
        std::vector<uint8_t> bytes = {0x9b};
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(c.elements >> shift));
        // As many nulls follow as the count claims, so a failure can only come from the item limit
        // and not from missing data.
        bytes.resize(bytes.size() + c.elements, 0xf6);
        Json::Value value;
        const char* error = nullptr;
        EXPECT_EQ(cbor::decode(bytes.data(), bytes.size(), value, &error), c.ok) << c.elements;
        if (!c.ok) {
            EXPECT_STREQ(error, "too many items");
        }
    }
    // Members count as the items they hold; keys are part of their member.
    std::vector<uint8_t> map = {0xba};
    // One value per pair plus the map itself makes 2^20 + 1 items, the smallest excess.
    const uint32_t pairs = static_cast<uint32_t>(limit);
    for (int shift = 24; shift >= 0; shift -= 8)
        map.push_back(static_cast<uint8_t>(pairs >> shift));
    for (uint32_t i = 0; i < pairs; ++i) {
        // 63 starts a text of three bytes. The letters are i in base 26 with the lowest digit
        // first, so i = 27 gives "bba". Only 17576 such keys exist, so they repeat, and repeated
        // members must count towards the limit even though the object would not grow.
        map.push_back(0x63);
        map.push_back(static_cast<uint8_t>('a' + i % 26));
        map.push_back(static_cast<uint8_t>('a' + i / 26 % 26));
        map.push_back(static_cast<uint8_t>('a' + i / 676 % 26));
        map.push_back(0xf6);
    }
    Json::Value value;
    const char* error = nullptr;
    EXPECT_FALSE(cbor::decode(map.data(), map.size(), value, &error));
    EXPECT_STREQ(error, "too many items");
}

}
