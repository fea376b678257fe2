/*
 * Checks the frame layout from both sides: a 4-byte little-endian length, one format byte, then
 * the payload. Encode builds whole frames, while Decode takes what follows the length field, so
 * Body cuts off the first four bytes between the two. The tests cover the size at which Encode
 * turns to zlib, the choice of decoder by format byte, and the two ways decoding can end badly: a
 * null value with a log line, or TooLarge for a payload that inflates too far.
 */
#include "Core/Utf8.h"
#include "JSON/CborEncoder.h"
#include "JSON/FrameCodec.h"
#include "JSON/MessageDecoders.h"
#include "JSON/ValueText.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using corvanti::JSON::FrameCodec;
using corvanti::testing::LogCapture;

namespace {

// The text is one repeated letter, so one more byte of padding normally makes the encoded message
// one byte longer, and the message compresses well.
Json::Value Padded(size_t padding)
{
    Json::Value message;
    message["cmd"] = "x";
    message["pad"] = std::string(padding, 'a');
    return message;
}

// The message whose frame is exactly size bytes before compression.
Json::Value MessageWithFrameSize(size_t size)
{
    // Tries paddings from zero up until the encoded size fits. The 5 stands for the length field
    // and the format byte. A size can be stepped over where a longer text needs a wider CBOR
    // length, and then the result is null, which callers must check for.
    for (size_t padding = 0; padding < size; ++padding) {
        Json::Value message = Padded(padding);
        std::vector<uint8_t> cbor;
        cbor::encode(message, cbor);
        if (5 + cbor.size() == size)
            return message;
        if (5 + cbor.size() > size)
            break;
    }
    return Json::Value();
}

// The frame must hold at least the four length bytes. What remains starts with the format byte, as
// Decode expects.
std::string Body(const std::vector<uint8_t>& frame)
{
    return std::string(frame.begin() + 4, frame.end());
}

} // namespace

TEST(FrameCodec, LengthIsLittleEndianAndCountsFormatAndPayload)
{
    std::vector<uint8_t> frame;
    Json::Value message;
    message["cmd"] = "get_local_list_dev";
    message["tag"] = "t-1";
    ASSERT_TRUE(FrameCodec::Encode(message, frame));
    ASSERT_GT(frame.size(), 5u);
    // The length leaves out its own four bytes: a frame of 25 bytes would carry 21.
    EXPECT_EQ(FrameCodec::ReadLength(reinterpret_cast<const char*>(frame.data())), frame.size() - 4);
    EXPECT_EQ(frame[4], FrameCodec::FormatCbor);

    uint8_t header[4];
    // The lowest byte goes first, so the header is 78 56 34 12.
    FrameCodec::WriteLength(0x12345678u, header);
    EXPECT_EQ(header[0], 0x78);
    EXPECT_EQ(header[3], 0x12);
    EXPECT_EQ(FrameCodec::ReadLength(reinterpret_cast<const char*>(header)), 0x12345678u);
    // With all bits set, a byte read as a signed char and widened without a mask would spoil the
    // result.
    FrameCodec::WriteLength(0xFFFFFFFFu, header);
    EXPECT_EQ(FrameCodec::ReadLength(reinterpret_cast<const char*>(header)), 0xFFFFFFFFu);
}

TEST(FrameCodec, FramesFrom2054BytesAreCompressed)
{
    // 2053 bytes: plain CBOR. 2054 bytes: zlib, and the body still decodes to the message.
    const Json::Value small = MessageWithFrameSize(2053);
    const Json::Value large = MessageWithFrameSize(2054);
    ASSERT_TRUE(small.isObject());
    ASSERT_TRUE(large.isObject());
    // The two messages differ by a single byte of padding, so the change of format between them
    // comes from the size alone.
    ASSERT_EQ(large["pad"].asString().size(), small["pad"].asString().size() + 1);

    std::vector<uint8_t> frame;
    ASSERT_TRUE(FrameCodec::Encode(small, frame));
    EXPECT_EQ(frame.size(), 2053u);
    EXPECT_EQ(frame[4], FrameCodec::FormatCbor);

    ASSERT_TRUE(FrameCodec::Encode(large, frame));
    EXPECT_EQ(frame[4], FrameCodec::FormatZbor);
    EXPECT_LT(frame.size(), 2054u);
    EXPECT_EQ(FrameCodec::ReadLength(reinterpret_cast<const char*>(frame.data())), frame.size() - 4);

    Json::Value decoded;
    const std::string body = Body(frame);
    ASSERT_EQ(FrameCodec::Decode(body.data(), body.size(), decoded), FrameCodec::Decoded::Value);
    EXPECT_EQ(corvanti::JSON::ValueToString(decoded), corvanti::JSON::ValueToString(large));
}

TEST(FrameCodec, LargeFramesAreCompressedEvenWhenThatMakesThemLarger)
{
    // The fixed seed gives the same noise on every run, so the sizes below do not vary.
    std::mt19937 random(7);
    std::string noise(4000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    Json::Value message;
    message["blob"] = noise;

    std::vector<uint8_t> frame;
    ASSERT_TRUE(FrameCodec::Encode(message, frame));
    EXPECT_EQ(frame[4], FrameCodec::FormatZbor);
    // The 5 is the length field and format byte, the 6 is zlib's two-byte header and four-byte
    // check value. Encode keeps the zlib form although plain CBOR would be shorter.
    EXPECT_GT(frame.size(), 4000u + 5u + 6u);  // incompressible: zlib adds to it

    Json::Value decoded;
    const std::string body = Body(frame);
    ASSERT_EQ(FrameCodec::Decode(body.data(), body.size(), decoded), FrameCodec::Decoded::Value);
    EXPECT_EQ(decoded["blob"].asString(), corvanti::Core::Utf8::Repaired(noise));  // noise is no UTF-8
}

TEST(FrameCodec, FormatBytesOtherThanThreeAndFourAreJsonText)
{
    const std::string json = "{\"cmd\":\"banner\",\"tag\":\"7\"}";
    for (int format : { 0, 1, 2, 5, 0x7B, 255 }) {
        SCOPED_TRACE(format);
        // The string is built from a count and a character because format 0 is a NUL byte, which
        // would end a C string at once.
        const std::string body = std::string(1, static_cast<char>(format)) + json;
        Json::Value decoded;
        ASSERT_EQ(FrameCodec::Decode(body.data(), body.size(), decoded), FrameCodec::Decoded::Value);
        EXPECT_EQ(decoded["cmd"].asString(), "banner");
        EXPECT_EQ(decoded["tag"].asString(), "7");
    }
}

TEST(FrameCodec, UndecodablePayloadsGiveNullAndALogLine)
{
    struct Case
    {
        std::string body;
        const char* logged;
    };
    // The explicit lengths count the format byte too, for example 1 + 8 = 9 for the text "not
    // zlib".
    const Case cases[] = {
        { std::string(1, '\x03'), "CborDecoder failed" },              // length 1: empty payload
        { std::string(1, '\x01'), "JsonDecoder failed" },
        { std::string(1, '\x04'), "ZborDecoder failed" },
        { std::string("\x03\xff\xfe", 3), "CborDecoder failed" },
        { std::string("\x04not zlib", 9), "ZborDecoder failed" },
        { std::string("\x05{broken", 8), "JsonDecoder failed" },
    };
    LogCapture& log = LogCapture::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const size_t mark = log.Mark();
        // Starting from 42 shows that Decode overwrites the old value with null. The result is
        // still Decoded::Value, so a caller can't tell a failed payload from a real null by the
        // return code.
        Json::Value decoded(42);
        ASSERT_EQ(FrameCodec::Decode(c.body.data(), c.body.size(), decoded), FrameCodec::Decoded::Value);
        EXPECT_TRUE(decoded.isNull());
        EXPECT_TRUE(log.Contains(c.logged, mark));
    }
}

TEST(FrameCodec, CompressedPayloadInflatingPastTheBoundIsTooLarge)
{
    // A CBOR text of 17 MiB zero bytes squeezes into a few kilobytes.
    const size_t textSize = corvanti::JSON::kMaxInflatedSize + (1u << 20);
    std::string cbor = "\x7a";
    for (int shift = 24; shift >= 0; shift -= 8)
        cbor += static_cast<char>((textSize >> shift) & 0xFF);
    cbor.append(textSize, '\0');
    // compress takes packed as the room available and sets it to the size used, so the body is
    // allocated for the worst case and cut afterwards. Its first byte is kept for the format.
    uLongf packed = compressBound(static_cast<uLong>(cbor.size()));
    std::string body(1 + packed, '\0');
    body[0] = FrameCodec::FormatZbor;
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&body[1]), &packed, reinterpret_cast<const Bytef*>(cbor.data()),
                       static_cast<uLong>(cbor.size())),
              Z_OK);
    body.resize(1 + packed);

    Json::Value decoded;
    // Passing the bound has its own result, unlike the broken payloads above, which come back as
    // Decoded::Value.
    EXPECT_EQ(FrameCodec::Decode(body.data(), body.size(), decoded), FrameCodec::Decoded::TooLarge);
    EXPECT_TRUE(decoded.isNull());
}
