#include "JSON/MessageDecoders.h"

#include "JSON/CborDecoder.h"
#include "JSON/ValidTexts.h"

#include <json/reader.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

namespace corvanti { namespace JSON {

const char* const inflated_too_large = "inflated data too large";

namespace {

// Each value after the outermost one is either the first in its array or object or
// follows a comma, so this bounds the number of values in the text from above.
size_t MaxValueCount(const char* data, size_t size)
{
    size_t count = 1;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        count += c == ',' || c == '[' || c == '{';
    }
    return count;
}

}

bool JsonDecoder(const char* data, size_t size, Json::Value& value, std::string& error)
{
    // The same bound on items as for CBOR, checked before the reader builds anything.
    if (MaxValueCount(data, size) > cbor::Decoder::kMaxItems) {
        error = "JSON parsing error";
        return false;
    }
    bool ok = false;
    // The reader throws when the text nests deeper than its own limit.
    try {
        Json::Reader reader;
        ok = reader.parse(data, data + size, value, false);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        error = "JSON parsing error";
        return false;
    }
    RepairTexts(value);
    return true;
}

bool CborDecoder(const char* data, size_t size, Json::Value& value, std::string& error)
{
    const char* message = nullptr;
    if (cbor::decode(reinterpret_cast<const uint8_t*>(data), size, value, &message))
        return true;
    error = message ? message : "";
    return false;
}

namespace {

// Ends the stream and fails, keeping zlib's own text when it gave one.
bool InflateFailed(z_stream& stream, std::string& error)
{
    if (stream.msg)
        error += stream.msg;
    inflateEnd(&stream);
    return false;
}

// Hands zlib the next piece of the input; its counters are 32-bit.
void FeedInput(z_stream& stream, const char*& next, size_t& remaining)
{
    const size_t piece = std::min<size_t>(remaining, UINT_MAX);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
    stream.avail_in = static_cast<uInt>(piece);
    next += piece;
    remaining -= piece;
}

}

bool ZborDecoder(const char* data, size_t size, Json::Value& value, std::string& error)
{
    error.clear();
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    if (size == 0)
        return InflateFailed(stream, error);

    // The buffer starts at twice the input and triples when full, up to the limit.
    size_t capacity = size > kMaxInflatedSize / 2 ? kMaxInflatedSize : 2 * size;
    std::vector<char> buffer(capacity);
    const char* next = data;
    size_t remaining = size;
    FeedInput(stream, next, remaining);
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(capacity);

    for (;;) {
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            const size_t produced = capacity - stream.avail_out;
            inflateEnd(&stream);
            return CborDecoder(buffer.data(), produced, value, error);
        }
        if (result != Z_OK)
            return InflateFailed(stream, error);
        if (stream.avail_out == 0) {
            if (capacity >= kMaxInflatedSize) {
                inflateEnd(&stream);
                error = inflated_too_large;
                return false;
            }
            const size_t produced = capacity;
            capacity = std::min(capacity * 3, kMaxInflatedSize);
            buffer.resize(capacity);
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data() + produced);
            stream.avail_out = static_cast<uInt>(capacity - produced);
        } else if (stream.avail_in == 0) {
            // The input ran out before the stream's end: a truncated payload.
            if (remaining == 0)
                return InflateFailed(stream, error);
            FeedInput(stream, next, remaining);
        }
    }
}

} }
