/*
 * Turns a Json::Value tree into CBOR bytes in one recursive pass. Each item is written by mtv as a
 * head, holding the type and a length or number, followed by its content if it has one; null and
 * the booleans are single bytes. Since encodeValue writes containers by calling itself, children
 * land directly behind their parent's head in the caller's vector, which is only ever appended to.
 */
#include "JSON/CborEncoder.h"

#include <cstring>

namespace cbor {

// The low five bits of the first byte hold an argument below 24 directly, while 24 to 27 announce
// 1, 2, 4 or 8 big-endian bytes after it. The argument 500 (0x01F4) under MajorUnsigned becomes 19
// 01 F4.
void Encoder::mtv(uint8_t major, uint64_t argument, int forcedSize)
{
    uint8_t head[9];
    size_t length;
    // The forced size matters for reals: the bits of 0.0 are all zero and would otherwise shrink
    // to a one-byte head that no longer denotes a float.
    if (forcedSize == 8 || argument > 0xFFFFFFFFu) {
        head[0] = major + 27;
        for (int i = 0; i < 8; ++i)
            head[1 + i] = static_cast<uint8_t>(argument >> (56 - 8 * i));
        length = 9;
    } else if (argument > 0xFFFF) {
        head[0] = major + 26;
        head[1] = static_cast<uint8_t>(argument >> 24);
        head[2] = static_cast<uint8_t>(argument >> 16);
        head[3] = static_cast<uint8_t>(argument >> 8);
        head[4] = static_cast<uint8_t>(argument);
        length = 5;
    } else if (argument > 0xFF) {
        head[0] = major + 25;
        head[1] = static_cast<uint8_t>(argument >> 8);
        head[2] = static_cast<uint8_t>(argument);
        length = 3;
    } else if (argument >= 24) {
        head[0] = major + 24;
        head[1] = static_cast<uint8_t>(argument);
        length = 2;
    } else {
        head[0] = static_cast<uint8_t>(major + argument);
        length = 1;
    }
    m_out.insert(m_out.end(), head, head + length);
}

// For example, -500 has the argument 499 (0x01F3) and is written as 39 01 F3.
void Encoder::int2cbor(int64_t n)
{
    // For a negative n the argument is -1 - n, which is the bitwise complement and
    // cannot overflow, even for the smallest 64-bit value.
    if (n >= 0)
        mtv(MajorUnsigned, static_cast<uint64_t>(n));
    else
        mtv(MajorNegative, ~static_cast<uint64_t>(n));
}

void Encoder::text2cbor(const std::string& text)
{
    text2cbor(text.data(), text.data() + text.size());
}

void Encoder::text2cbor(const char* begin, const char* end)
{
    mtv(MajorText, static_cast<uint64_t>(end - begin));
    m_out.insert(m_out.end(), reinterpret_cast<const uint8_t*>(begin), reinterpret_cast<const uint8_t*>(end));
}

void Encoder::double2cbor(double number)
{
    uint64_t bits;
    static_assert(sizeof(bits) == sizeof(number), "IEEE 754 double expected");
    std::memcpy(&bits, &number, sizeof(bits));
    // 0xFB is the simple major type with an 8-byte argument.
    mtv(MajorSimple, bits, 8);
}

void Encoder::encodeValue(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        m_out.push_back(SimpleNull);
        break;
    case Json::intValue:
        int2cbor(value.asLargestInt());
        break;
    case Json::uintValue:
        mtv(MajorUnsigned, value.asLargestUInt());
        break;
    case Json::realValue:
        double2cbor(value.asDouble());
        break;
    case Json::stringValue: {
        // Both pointers start as null, so a string for which getString sets nothing is written as
        // an empty text.
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        text2cbor(begin, end);
        break;
    }
    case Json::booleanValue:
        m_out.push_back(value.asBool() ? SimpleTrue : SimpleFalse);
        break;
    case Json::arrayValue: {
        const Json::ArrayIndex size = value.size();
        mtv(MajorArray, size);
        for (Json::ArrayIndex i = 0; i < size; ++i)
            encodeValue(value[i]);
        break;
    }
    case Json::objectValue:
        // The head counts pairs, not items: a map of two members announces 2 and is followed by
        // four items, each name directly before its value.
        mtv(MajorMap, value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            text2cbor(name, end);
            encodeValue(*it);
        }
        break;
    }
}

void encode(const Json::Value& value, std::vector<uint8_t>& out)
{
    Encoder(out).encodeValue(value);
}

}
