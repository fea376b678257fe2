/*
 * Turns a JSON value into one frame and back: a length header, one format byte, then the payload.
 * Encode writes CBOR and packs it with zlib once the frame reaches CompressFrom; Decode takes the
 * body without its header and picks the decoder by the format byte.
 */
#include "JSON/FrameCodec.h"

#include "Core/Logging.h"
#include "JSON/BaseConverter.h"
#include "JSON/CborEncoder.h"
#include "JSON/MessageDecoders.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>

namespace corvanti { namespace JSON {

bool FrameCodec::Encode(const Json::Value& message, std::vector<uint8_t>& frame)
{
    // The header stays zero until the end, because compression changes the length. If zlib fails,
    // the plain frame is kept.
    frame.assign(HeaderSize + 1, 0);
    frame[HeaderSize] = FormatCbor;
    cbor::encode(message, frame);

    if (frame.size() >= CompressFrom) {
        const size_t plain = frame.size() - HeaderSize - 1;
        uLongf packed = compressBound(static_cast<uLong>(plain));
        std::vector<uint8_t> compressed(HeaderSize + 1 + packed);
        if (compress(compressed.data() + HeaderSize + 1, &packed, frame.data() + HeaderSize + 1,
                     static_cast<uLong>(plain)) == Z_OK) {
            // compressBound gave the worst case; compress has now set packed to the real size.
            compressed.resize(HeaderSize + 1 + packed);
            compressed[HeaderSize] = FormatZbor;
            frame.swap(compressed);
        }
    }

    // Counts the format byte and payload, not the header.
    const size_t length = frame.size() - HeaderSize;
    if (length > std::numeric_limits<uint32_t>::max()) {
        Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Message of %zu bytes does not fit a frame", length);
        frame.clear();
        return false;
    }
    WriteLength(static_cast<uint32_t>(length), frame.data());
    return true;
}

uint32_t FrameCodec::ReadLength(const char* header)
{
    // Least significant byte first: 2, 1, 0, 0 reads as 258. Going through unsigned char keeps
    // bytes from 0x80 up from being sign-extended.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(header);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void FrameCodec::WriteLength(uint32_t length, uint8_t* header)
{
    header[0] = static_cast<uint8_t>(length);
    header[1] = static_cast<uint8_t>(length >> 8);
    header[2] = static_cast<uint8_t>(length >> 16);
    header[3] = static_cast<uint8_t>(length >> 24);
}

FrameCodec::Decoded FrameCodec::Decode(const char* body, size_t length, Json::Value& value)
{
    value = Json::Value();
    if (length == 0)
        return Decoded::Value;
    const uint8_t format = static_cast<uint8_t>(body[0]);
    if (format != FormatZbor) {
        value = BaseConverter::ForFormat(format).parse(body + 1, length - 1);
        return Decoded::Value;
    }
    // The compressed form is decoded here rather than by its converter, so that a payload
    // inflating past the bound can be told apart from one that is merely broken.
    std::string error;
    if (ZborDecoder(body + 1, length - 1, value, error))
        return Decoded::Value;
    // Drops whatever the decoder may have left, so a broken payload yields null, just as an empty
    // body does.
    value = Json::Value();
    if (error == inflated_too_large)
        return Decoded::TooLarge;
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    log.Error("ZborDecoder failed: %s", error.c_str());
    return Decoded::Value;
}

} }
