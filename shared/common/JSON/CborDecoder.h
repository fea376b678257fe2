#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanti { namespace JSON { class MergedNames; } }

namespace cbor {

class RepairedKeys;

// The decoder's failure texts (static strings).
namespace errors {
extern const char* const incomplete_data;
extern const char* const unexpected_additional_info;
extern const char* const unsupported_type;
extern const char* const object_key_should_be_string;
extern const char* const extra_bytes_after_data;
extern const char* const nesting_too_deep;
extern const char* const integer_out_of_range;
extern const char* const text_too_long;
extern const char* const too_many_items;
}

// Decodes the part of CBOR that a Json::Value can hold: unsigned and negative integers,
// text strings, arrays, maps with text keys, false, true, null and 64-bit floats, all
// with definite lengths. Everything else is refused. Texts (keys too) that are not valid
// UTF-8 are repaired, each ill-formed sequence replaced by U+FFFD. A key is taken whole, a
// NUL byte in it too, as the JSON reader takes it.
//
// The input comes from a peer, so every length is checked against the bytes that
// remain before anything is read or allocated, and no count that the input declares
// sizes an allocation.
class Decoder
{
public:
    // Arrays and maps nest at most this deep (the outermost one is level 1). Real
    // messages nest fewer than ten levels; the limit keeps a hostile frame from running
    // the receive thread's stack dry, since every level recurses.
    static constexpr unsigned kMaxDepth = 256;
    // One input holds at most this many items (values of any kind, containers included).
    // A decoded item costs about a hundred bytes of memory against one byte of CBOR, and
    // a 16 KiB zlib payload inflates to sixteen million of them; the limit keeps a decoded
    // message to some 150 MiB at worst, far above the few ten thousand items of a large
    // real message.
    static constexpr size_t kMaxItems = size_t(1) << 20;

    // merged, when given, collects the members whose repaired names met another member's.
    Decoder(const uint8_t* data, size_t size, corvanti::JSON::MergedNames* merged = nullptr);

    // Each of these reads from the current position and, on failure, records a static
    // error text and returns false.
    bool decodeOneValue(Json::Value& value);
    bool decodePosInt(uint8_t initialByte, Json::Value& value);
    // A negative integer below the smallest signed 64-bit value (an argument of 2^63 or
    // more) fails with errors::integer_out_of_range: a Json::Value cannot hold it, and
    // a rounded real would silently change the number.
    bool decodeNegInt(uint8_t initialByte, Json::Value& value);
    bool decodeUtf8(uint8_t initialByte, Json::Value& value);
    // An array or a map: its element count, the depth bound, then the elements.
    bool decodeContainer(uint8_t initialByte, Json::Value& value, Json::ValueType type);
    bool decodeDouble(Json::Value& value);
    // Reads the argument that follows an initial byte; argumentSize is 1 for the
    // additional information 0 to 24, else 2, 4 or 8.
    bool readNumber(uint8_t initialByte, uint64_t& argument, int& argumentSize);

    size_t position() const { return m_pos; }
    size_t size() const { return m_size; }
    // Null until a failure.
    const char* error() const { return m_error; }

private:
    bool fail(const char* message);
    // repaired: the keys of this object that repair touched so far.
    bool readKey(Json::Value& object, RepairedKeys& repaired);

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    const char* m_error = nullptr;
    unsigned m_depth = 0;
    size_t m_items = 0;
    corvanti::JSON::MergedNames* m_merged;
    // The keys (as they came) of the members being decoded, outermost first.
    std::vector<std::string_view> m_path;
};

// Decodes exactly one item that fills all of data. On failure stores a static text in
// *error (when error is not null); value then holds a partial result to be discarded.
// Members lost because repair made their names equal are logged (MergedNames).
bool decode(const uint8_t* data, size_t size, Json::Value& value, const char** error);

}
