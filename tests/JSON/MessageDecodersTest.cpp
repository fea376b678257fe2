/*
 * Feeds JSON text, CBOR and zlib-compressed CBOR to the three decoders and checks the value, the
 * success flag and the exact error text. ZborDecoder inflates first and then decodes CBOR, so its
 * errors can come from either stage. Besides plain decoding, the tests pin the limits that keep a
 * small payload from claiming much memory: one on inflated bytes and one on the number of items.
 * Payloads are mostly built with the encoder, and by hand where a head must have a known size or
 * the bytes must be malformed.
 */
#include "CborTestHelpers.h"

#include "JSON/CborDecoder.h"
#include "JSON/CborEncoder.h"
#include "JSON/MessageDecoders.h"
#include "JSON/ValueText.h"
#include "ZlibCompressed.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using corvanti::JSON::AnyValueText;
using corvanti::JSON::CborDecoder;
using corvanti::JSON::JsonDecoder;
using corvanti::JSON::StringToValue;
using corvanti::JSON::kMaxInflatedSize;
using corvanti::JSON::ZborDecoder;

namespace {

std::string Cbor(const Json::Value& value)
{
    std::vector<uint8_t> bytes;
    cbor::encode(value, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A CBOR text item of exactly total bytes.
std::string CborTextOfSize(size_t total)
{
    std::string head = "\x7a";
    // The head takes five bytes, the 7a and a four-byte length, so a total of 6 gives 7a 00 00 00
    // 01 and one letter. A total below 5 would wrap around.
    const size_t length = total - 5;
    for (int shift = 24; shift >= 0; shift -= 8)
        head += static_cast<char>((length >> shift) & 0xFF);
    return head + std::string(length, 'a');
}

TEST(JsonDecoder, DecodesJsonText)
{
    const std::string text = "/* comment */ {\"cmd\": \"banner\", \"tag\": 7}";
    Json::Value value;
    std::string error;
    ASSERT_TRUE(JsonDecoder(text.data(), text.size(), value, error));
    EXPECT_EQ(AnyValueText(value), "{\"cmd\":\"banner\",\"tag\":7}");
    EXPECT_EQ(error, "");
}

TEST(JsonDecoder, FailsOnInvalidTextWithoutThrowing)
{
    // The samples include CBOR bytes and very deep nesting. An exception leaving JsonDecoder would
    // fail the test, so nesting too must end as an ordinary false with the same error text.
    const std::string cases[] = {"", "{", "{\"a\":}", "\x82\x01", std::string(100000, '['), std::string(2000, '{')};
    for (const auto& text : cases) {
        Json::Value value;
        std::string error;
        EXPECT_FALSE(JsonDecoder(text.data(), text.size(), value, error)) << text.substr(0, 10);
        EXPECT_EQ(error, "JSON parsing error");
    }
}

TEST(JsonDecoder, ReadsOnlyTheGivenBytes)
{
    const std::string text = "[1,2]garbage";
    Json::Value value;
    std::string error;
    // Size 5 ends right after the closing bracket, where no NUL follows, so the decoder must go by
    // the size it is given.
    ASSERT_TRUE(JsonDecoder(text.data(), 5, value, error));
    EXPECT_EQ(AnyValueText(value), "[1,2]");
}

TEST(CborDecoder, PassesTheCodecsErrorText)
{
    // 82 announces two elements but just one follows, 01 02 are two items where one is allowed, 9f
    // opens an array without a count, and a1 01 02 is a map with a number as its key.
    const struct
    {
        std::string data;
        std::string error;
    } cases[] = {
        {"", "incomplete data"},
        {"\x82\x01", "incomplete data"},
        {"\x01\x02", "extra bytes after data"},
        {"\xf9\x3c\x00", "unsupported type"},
        {"\x9f\xff", "unexpected additional info"},
        {"\xa1\x01\x02", "object key should be string"},
    };
    for (const auto& c : cases) {
        Json::Value value;
        std::string error;
        EXPECT_FALSE(CborDecoder(c.data.data(), c.data.size(), value, error));
        EXPECT_EQ(error, c.error);
    }
    const std::string good = "\xa1\x63" "cmd" "\x64" "ping";
    Json::Value value;
    std::string error;
    ASSERT_TRUE(CborDecoder(good.data(), good.size(), value, error));
    EXPECT_EQ(AnyValueText(value), "{\"cmd\":\"ping\"}");
}

TEST(ZborDecoder, InflatesThenDecodesCbor)
{
    Json::Value message(Json::objectValue);
    message["cmd"] = "notify_list_devs";
    message["list"] = Json::Value(Json::arrayValue);
    // The repeated words give zlib something to shorten, so the payload really has to grow when it
    // is inflated.
    for (int i = 0; i < 200; ++i)
        message["list"].append("device " + std::to_string(i));
    const std::string payload = ZlibCompressed(Cbor(message));
    Json::Value value;
    std::string error;
    ASSERT_TRUE(ZborDecoder(payload.data(), payload.size(), value, error)) << error;
    EXPECT_EQ(value, message);
}

TEST(ZborDecoder, GrowsForPayloadsThatInflateManyTimesTheirSize)
{
    // The 5 added below is the CBOR head, so the decoded text has exactly size letters. From 5000
    // letters on, the inflated data is at least 100 times the payload, so an output buffer sized
    // from the payload must grow.
    for (size_t size : {size_t(1), size_t(100), size_t(5000), size_t(1) << 20}) {
        const std::string cbor = CborTextOfSize(size + 5);
        const std::string payload = ZlibCompressed(cbor, 9);
        if (size >= 5000) {
            ASSERT_GE(cbor.size(), payload.size() * 100);
        }
        Json::Value value;
        std::string error;
        ASSERT_TRUE(ZborDecoder(payload.data(), payload.size(), value, error)) << error;
        EXPECT_EQ(value.asString().size(), size);
    }
}

// Every size of payload and every compression level, across the buffer's growth steps.
TEST(ZborDecoder, InflatesEveryPayloadSize)
{
    for (size_t size = 0; size < 3000; ++size) {
        std::string text(size, 'a');
        // A different letter at every 97th place (b at 0, h at 97, n at 194) makes misplaced or
        // repeated pieces show up in the comparison.
        for (size_t i = 0; i < size; i += 97)
            text[i] = static_cast<char>('b' + i % 13);
        // The level runs through 0 to 9 with the size. Level 0 stores without compressing, so
        // there the payload is larger than its content.
        const std::string payload = ZlibCompressed(Cbor(Json::Value(text)), static_cast<int>(size % 10));
        Json::Value value;
        std::string error;
        // ASSERT stops at the first size that fails instead of reporting up to 3000 of them.
        ASSERT_TRUE(ZborDecoder(payload.data(), payload.size(), value, error)) << size << ": " << error;
        ASSERT_EQ(value.asString(), text);
    }
}

TEST(ZborDecoder, FailsOnBrokenStreams)
{
    const std::string payload = ZlibCompressed(Cbor(Json::Value(std::string(1000, 'x'))));
    std::string corrupt = payload;
    corrupt[corrupt.size() - 1] ^= 0x55; // the Adler-32 check value
    // A stream that is merely cut short has no zlib message, so its error is empty, even when just
    // the four check bytes are missing. The bytes xx fail because a zlib header read as a 16-bit
    // number must be a multiple of 31. In the next stream, ff asks for block type 3, which does
    // not exist.
    const struct
    {
        std::string data;
        std::string error;
    } cases[] = {
        {"", ""},
        {payload.substr(0, payload.size() - 4), ""},
        {payload.substr(0, payload.size() / 2), ""},
        {payload.substr(0, 2), ""},
        {"xx", "incorrect header check"},
        {std::string("\x78\x9c\xff\xff\xff", 5), "invalid block type"},
        {corrupt, "incorrect data check"},
        // Valid zlib around bytes that are not CBOR: the CBOR error comes through.
        {ZlibCompressed(std::string("\x01\x02", 2)), "extra bytes after data"},
        {ZlibCompressed(""), "incomplete data"},
    };
    for (const auto& c : cases) {
        Json::Value value;
        // The old text must be replaced even when the new error is empty, so callers can reuse the
        // string.
        std::string error = "left over";
        EXPECT_FALSE(ZborDecoder(c.data.data(), c.data.size(), value, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// A few kilobytes must not claim more than the inflate limit, however well they compress.
TEST(ZborDecoder, RefusesPayloadsThatInflatePastTheLimit)
{
    // The cases below are relative to the limit; this line fixes its value at 16 MiB.
    ASSERT_EQ(kMaxInflatedSize, size_t(16) << 20);
    const struct
    {
        size_t inflated;
        bool ok;
    } cases[] = {
        {kMaxInflatedSize - 1, true},
        {kMaxInflatedSize, true},
        {kMaxInflatedSize + 1, false},
        {size_t(1) << 28, false},
    };
    for (const auto& c : cases) {
        std::string cbor;
        // This bound merely separates the 256 MiB case, which is never held in memory as a whole,
        // from the three that are built as CBOR text.
        if (c.inflated < (size_t(1) << 27)) {
            cbor = CborTextOfSize(c.inflated);
        } else {
            // 256 MiB of zeros, compressed piece by piece: the classic bomb.
            z_stream stream = {};
            ASSERT_EQ(deflateInit(&stream, 9), Z_OK);
            const std::string zeros(1 << 20, '\0');
            std::string out(1 << 21, '\0');
            std::string payload;
            for (size_t done = 0; done < c.inflated; done += zeros.size()) {
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
                stream.avail_in = static_cast<uInt>(zeros.size());
                // The last of the 256 pieces, where done is 255 MiB, must be sent with Z_FINISH,
                // or the stream would lack its end and check value.
                const int flush = done + zeros.size() >= c.inflated ? Z_FINISH : Z_NO_FLUSH;
                // A full output buffer means deflate may have more to give, so it is called again
                // with an emptied buffer. Room left over means the piece has been consumed.
                do {
                    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
                    stream.avail_out = static_cast<uInt>(out.size());
                    deflate(&stream, flush);
                    payload.append(out.data(), out.size() - stream.avail_out);
                } while (stream.avail_out == 0);
            }
            deflateEnd(&stream);
            ASSERT_LT(payload.size(), 2u << 20);
            Json::Value value;
            std::string error;
            EXPECT_FALSE(ZborDecoder(payload.data(), payload.size(), value, error));
            EXPECT_EQ(error, corvanti::JSON::inflated_too_large);
            // This payload is already compressed and checked, so the common path below is skipped.
            continue;
        }
        const std::string payload = ZlibCompressed(cbor, 9);
        Json::Value value;
        std::string error;
        EXPECT_EQ(ZborDecoder(payload.data(), payload.size(), value, error), c.ok) << c.inflated;
        // An inflated size equal to the limit still passes; one byte more is refused. The text is
        // 5 bytes shorter than the inflated data because of its head.
        if (c.ok)
            EXPECT_EQ(value.asString().size(), c.inflated - 5);
        else
            EXPECT_EQ(error, "inflated data too large");
    }
}

// 16 KiB that inflate to sixteen million nulls would build a value of more than a gigabyte.
TEST(ZborDecoder, RefusesPayloadsThatInflateToTooManyItems)
{
    // The head is 9b and an eight-byte count, 9 bytes in all. With it the data inflates to exactly
    // the byte limit, which is allowed, so the refusal must come from the item count.
    const size_t nulls = kMaxInflatedSize - 9;
    std::string cbor = "\x9b";
    for (int shift = 56; shift >= 0; shift -= 8)
        cbor += static_cast<char>((nulls >> shift) & 0xFF);
    cbor.append(nulls, '\xf6');
    const std::string payload = ZlibCompressed(cbor, 9);
    ASSERT_LT(payload.size(), 64u << 10);
    Json::Value value;
    std::string error;
    EXPECT_FALSE(ZborDecoder(payload.data(), payload.size(), value, error));
    EXPECT_EQ(error, "too many items");
}

std::string ArrayOfZeros(size_t elements)
{
    // Three elements give [0,0,0], which is 7 bytes or 2 * 3 + 1, the size reserved here. Asking
    // for zero elements would still give one.
    std::string text = "[0";
    text.reserve(2 * elements + 1);
    for (size_t i = 1; i < elements; ++i)
        text += ",0";
    return text + "]";
}

// The array and its elements are the values; the text is refused before it is parsed.
TEST(JsonDecoder, RefusesTextsThatCouldHoldTooManyValues)
{
    // The array counts as a value itself: limit - 1 elements make exactly limit values and pass,
    // while limit elements make one too many. The refusal carries the same error text as a syntax
    // error.
    const size_t limit = cbor::Decoder::kMaxItems;
    const struct
    {
        std::string text;
        bool ok;
    } cases[] = {
        {ArrayOfZeros(limit - 1), true},
        {ArrayOfZeros(limit), false},
        {std::string(limit, '['), false},
    };
    for (const auto& c : cases) {
        Json::Value value;
        std::string error;
        EXPECT_EQ(JsonDecoder(c.text.data(), c.text.size(), value, error), c.ok) << c.text.size();
        if (c.ok) {
            EXPECT_EQ(value.size(), limit - 1);
        } else {
            EXPECT_EQ(error, "JSON parsing error");
        }
    }
}

TEST(ZborDecoder, IgnoresBytesAfterTheStreamEnd)
{
    // Inflating stops at the end of the zlib stream, so what follows is not an error here, whereas
    // extra bytes after a CBOR item are.
    const std::string payload = ZlibCompressed(Cbor(Json::Value("x"))) + "trailing";
    Json::Value value;
    std::string error;
    ASSERT_TRUE(ZborDecoder(payload.data(), payload.size(), value, error)) << error;
    EXPECT_EQ(AnyValueText(value), "x");
}


// A name that is not UTF-8 (stray bytes, an escaped lone surrogate) comes out of every decoder
// repaired, in values and member names alike, whatever the format of the frame.
TEST(Decoders, TextsComeOutAsValidUtf8)
{
    // FF and FE can't occur in UTF-8, and each is replaced by its own U+FFFD, so two stray bytes
    // give two replacement characters.
    const std::string bad = "Bad \xFF\xFE name";
    const std::string repaired = "Bad \xEF\xBF\xBD\xEF\xBF\xBD name";
    Json::Value sent(Json::objectValue);
    sent["name"] = bad;
    // Puts the bad text both in a member name and in an array below it, so repair has to reach
    // nested values.
    sent[bad].append(bad);
    sent["good"] = "caf\xC3\xA9";
    Json::Value expected(Json::objectValue);
    expected["name"] = repaired;
    expected[repaired].append(repaired);
    expected["good"] = "caf\xC3\xA9";
    // The stray bytes go into the JSON text raw, while the é is written as an escape and must come
    // out as the same two bytes, C3 A9, as in the CBOR cases.
    const std::string jsonText = "{\"name\":\"" + bad + "\",\"" + bad + "\":[\"" + bad + "\"],\"good\":\"caf\\u00e9\"}";

    using Decode = bool (*)(const char*, size_t, Json::Value&, std::string&);
    struct Case
    {
        const char* what;
        Decode decode;
        std::string payload;
    };
    const Case cases[] = {
        {"CBOR", CborDecoder, Cbor(sent)},
        {"zlib CBOR", ZborDecoder, ZlibCompressed(Cbor(sent))},
        {"JSON text", JsonDecoder, jsonText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value value;
        std::string error;
        ASSERT_TRUE(c.decode(c.payload.data(), c.payload.size(), value, error)) << error;
        EXPECT_EQ(value, expected);
    }
    // StringToValue is a separate way into JSON parsing and must repair texts just as JsonDecoder
    // does.
    Json::Value parsed;
    ASSERT_TRUE(StringToValue(jsonText, parsed));
    EXPECT_EQ(parsed, expected);

    // Escapes that name surrogates alone decode to bytes that are no UTF-8 either.
    const std::string escaped = R"({"name":"a\udc00b"})";
    Json::Value value;
    std::string error;
    ASSERT_TRUE(JsonDecoder(escaped.data(), escaped.size(), value, error));
    // The lone surrogate U+DC00 becomes the three bytes ED B0 80, none of them valid there, so
    // three replacement characters stand between a and b.
    EXPECT_EQ(value["name"].asString(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

}
