#include "JSON/CborDecoder.h"

#include "JSON/CborEncoder.h"
#include "JSON/CborNameTable.h"

#include "Core/Utf8.h"
#include "JSON/MergedNames.h"
#include "JSON/RepairedKeys.h"

#include <cstring>
#include <string>
#include <string_view>

namespace cbor {

namespace errors {
const char* const incomplete_data = "incomplete data";
const char* const unexpected_additional_info = "unexpected additional info";
const char* const unsupported_type = "unsupported type";
const char* const object_key_should_be_string = "object key should be string";
const char* const extra_bytes_after_data = "extra bytes after data";
const char* const nesting_too_deep = "nesting too deep";
const char* const integer_out_of_range = "integer out of range";
const char* const text_too_long = "text too long";
const char* const too_many_items = "too many items";
}

namespace {

// Json::Value keeps a member name's length in 30 bits and a string's in 32 bits less
// its prefix; longer ones would be undefined there, so they are refused here.
const uint64_t kMaxKeyLength = (uint64_t(1) << 30) - 1;
const uint64_t kMaxTextLength = 0xFFFFFFFFu - 8;

// Moves a freshly made value into place; cheaper than assignment, which also swaps the
// (always empty) comments.
void Put(Json::Value& target, Json::Value&& made)
{
    target.swapPayload(made);
}

}

Decoder::Decoder(const uint8_t* data, size_t size, corvanti::JSON::MergedNames* merged)
    : m_data(data), m_size(size), m_merged(merged)
{
}

bool Decoder::fail(const char* message)
{
    m_error = message;
    return false;
}

bool Decoder::readNumber(uint8_t initialByte, uint64_t& argument, int& argumentSize)
{
    const uint8_t info = initialByte & 0x1F;
    if (info < 24) {
        argument = info;
        argumentSize = 1;
        return true;
    }
    if (info > 27)
        return fail(errors::unexpected_additional_info);
    const size_t bytes = size_t(1) << (info - 24);
    if (m_size - m_pos < bytes)
        return fail(errors::incomplete_data);
    const uint8_t* p = m_data + m_pos;
    uint64_t n = 0;
    for (size_t i = 0; i < bytes; ++i)
        n = (n << 8) | p[i];
    m_pos += bytes;
    argument = n;
    argumentSize = bytes == 1 ? 1 : static_cast<int>(bytes);
    return true;
}

bool Decoder::decodePosInt(uint8_t initialByte, Json::Value& value)
{
    uint64_t argument;
    int argumentSize;
    if (!readNumber(initialByte, argument, argumentSize))
        return false;
    Put(value, Json::Value(static_cast<Json::LargestUInt>(argument)));
    return true;
}

bool Decoder::decodeNegInt(uint8_t initialByte, Json::Value& value)
{
    uint64_t argument;
    int argumentSize;
    if (!readNumber(initialByte, argument, argumentSize))
        return false;
    if (argument > uint64_t(INT64_MAX))
        return fail(errors::integer_out_of_range);
    // -1 - argument, that is the bitwise complement of the argument.
    Put(value, Json::Value(static_cast<Json::LargestInt>(~argument)));
    return true;
}

bool Decoder::decodeUtf8(uint8_t initialByte, Json::Value& value)
{
    uint64_t length;
    int argumentSize;
    if (!readNumber(initialByte, length, argumentSize))
        return false;
    // Compared against what remains, so that no length can wrap the position around.
    if (length > m_size - m_pos)
        return fail(errors::incomplete_data);
    if (length > kMaxTextLength)
        return fail(errors::text_too_long);
    const std::string_view text(reinterpret_cast<const char*>(m_data + m_pos), static_cast<size_t>(length));
    m_pos += text.size();
    // Text from a peer may be any bytes; what we hand on is always valid UTF-8.
    if (corvanti::Core::Utf8::IsValid(text))
        Put(value, Json::Value(text.data(), text.data() + text.size()));
    else
        Put(value, Json::Value(corvanti::Core::Utf8::Repaired(text)));
    return true;
}

bool Decoder::decodeDouble(Json::Value& value)
{
    if (m_size - m_pos < 8)
        return fail(errors::incomplete_data);
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits = (bits << 8) | m_data[m_pos + i];
    m_pos += 8;
    double number;
    std::memcpy(&number, &bits, sizeof(number));
    Put(value, Json::Value(number));
    return true;
}

bool Decoder::decodeContainer(uint8_t initialByte, Json::Value& value, Json::ValueType type)
{
    uint64_t count;
    int argumentSize;
    if (!readNumber(initialByte, count, argumentSize))
        return false;
    if (m_depth >= kMaxDepth)
        return fail(errors::nesting_too_deep);
    Put(value, Json::Value(type));
    // The count is only what the peer claims, so nothing is reserved for it: every
    // element takes at least one byte, and the loop ends with the input.
    ++m_depth;
    bool ok = true;
    RepairedKeys repaired;
    for (uint64_t i = 0; ok && i < count; ++i)
        ok = type == Json::arrayValue ? decodeOneValue(value.append(Json::Value())) : readKey(value, repaired);
    --m_depth;
    return ok;
}

bool Decoder::readKey(Json::Value& object, RepairedKeys& repaired)
{
    if (m_pos >= m_size)
        return fail(errors::incomplete_data);
    const uint8_t initialByte = m_data[m_pos];
    if ((initialByte & 0xE0) != MajorText) {
        // Decoded in full first, so that a broken key reports its own error.
        Json::Value key;
        if (!decodeOneValue(key))
            return false;
        return fail(errors::object_key_should_be_string);
    }
    ++m_pos;
    uint64_t length;
    int argumentSize;
    if (!readNumber(initialByte, length, argumentSize))
        return false;
    if (length > m_size - m_pos)
        return fail(errors::incomplete_data);
    if (length > kMaxKeyLength)
        return fail(errors::text_too_long);
    const std::string_view key(reinterpret_cast<const char*>(m_data + m_pos), static_cast<size_t>(length));
    m_pos += key.size();
    std::string_view name = key;
    // A name that repair made, or one equal to such a name, may merge two members that came
    // apart; the same key sent twice is the peer's own repeat. Looked up only then: most keys
    // need no repair.
    bool merged = false;
    if (!corvanti::Core::Utf8::IsValid(key)) {
        std::string made = corvanti::Core::Utf8::Repaired(key);
        if (made.size() > kMaxKeyLength)
            return fail(errors::text_too_long);
        const bool existed = object.find(made.data(), made.data() + made.size()) != nullptr;
        name = repaired.AddRepaired(key, std::move(made), existed, merged);
    } else if (!repaired.Empty()) {
        merged = repaired.AddValid(key);
    }
    if (merged && m_merged)
        m_merged->Add(m_path, name);
    // A name kept in the shared table is referred to, not copied.
    const char* shared = NameTable::Shared().Find(name.data(), name.size());
    Json::Value& member = shared ? object[Json::StaticString(shared)] : *object.demand(name.data(), name.data() + name.size());
    // A repeated key keeps its last value.
    if (!member.isNull())
        Put(member, Json::Value());
    m_path.push_back(key);
    const bool ok = decodeOneValue(member);
    m_path.pop_back();
    return ok;
}

bool Decoder::decodeOneValue(Json::Value& value)
{
    if (m_pos >= m_size)
        return fail(errors::incomplete_data);
    if (++m_items > kMaxItems)
        return fail(errors::too_many_items);
    const uint8_t initialByte = m_data[m_pos++];
    switch (initialByte & 0xE0) {
    case MajorUnsigned:
        return decodePosInt(initialByte, value);
    case MajorNegative:
        return decodeNegInt(initialByte, value);
    case MajorText:
        return decodeUtf8(initialByte, value);
    case MajorArray:
        return decodeContainer(initialByte, value, Json::arrayValue);
    case MajorMap:
        return decodeContainer(initialByte, value, Json::objectValue);
    default:
        break;
    }
    switch (initialByte) {
    case SimpleFalse:
        Put(value, Json::Value(false));
        return true;
    case SimpleTrue:
        Put(value, Json::Value(true));
        return true;
    case SimpleNull:
        Put(value, Json::Value());
        return true;
    case SimpleDouble:
        return decodeDouble(value);
    default:
        // Byte strings, tags, half and single floats and the other simple values.
        return fail(errors::unsupported_type);
    }
}

bool decode(const uint8_t* data, size_t size, Json::Value& value, const char** error)
{
    corvanti::JSON::MergedNames merged;
    Decoder decoder(data, size, &merged);
    bool ok = decoder.decodeOneValue(value);
    const char* message = decoder.error();
    if (ok && decoder.position() != size) {
        ok = false;
        message = errors::extra_bytes_after_data;
    }
    if (!ok && error)
        *error = message;
    if (ok)
        merged.Log(value);
    return ok;
}

}
