#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanti { namespace JSON {

// The wire unit of the message connection: a 32-bit little-endian length L, then (when L > 0)
// a format byte and L - 1 bytes of payload. Four zero bytes alone are a keep-alive.
class FrameCodec
{
public:
    static constexpr size_t HeaderSize = 4;
    static constexpr uint8_t FormatCbor = 3;
    static constexpr uint8_t FormatZbor = 4;
    // Frames of this many bytes or more go out compressed, whatever the gain.
    static constexpr size_t CompressFrom = 2054;

    enum class Decoded
    {
        Value,     // value holds the message (null when the payload did not decode)
        TooLarge,  // a compressed payload inflates past the decoder's bound
    };

    // The whole frame for message: CBOR, or zlib-compressed CBOR from CompressFrom bytes on.
    // False (and a log line) only for a message too large for the length field.
    static bool Encode(const Json::Value& message, std::vector<uint8_t>& frame);

    static uint32_t ReadLength(const char* header);
    static void WriteLength(uint32_t length, uint8_t* header);

    // Decodes a frame body (format byte and payload, length >= 1) by its format byte:
    // 3 CBOR, 4 zlib-compressed CBOR, anything else JSON text. A payload that does not decode
    // is logged and gives a null value.
    static Decoded Decode(const char* body, size_t length, Json::Value& value);
};

} }
