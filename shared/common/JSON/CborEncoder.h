#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cbor {

// Major types, already shifted into the top three bits of the initial byte.
enum Major : uint8_t
{
    MajorUnsigned = 0x00,
    MajorNegative = 0x20,
    MajorBytes = 0x40,
    MajorText = 0x60,
    MajorArray = 0x80,
    MajorMap = 0xA0,
    MajorTag = 0xC0,
    MajorSimple = 0xE0,
};

// Initial bytes of the simple items that a Json::Value can hold.
enum Simple : uint8_t
{
    SimpleFalse = 0xF4,
    SimpleTrue = 0xF5,
    SimpleNull = 0xF6,
    SimpleDouble = 0xFB,
};

// Appends the CBOR form of values to a byte vector: definite lengths only, integers in
// their shortest head, reals always as 64-bit floats, object members in the order that
// Json::Value keeps them (ascending byte order of the names).
class Encoder
{
public:
    explicit Encoder(std::vector<uint8_t>& out) : m_out(out) {}

    void encodeValue(const Json::Value& value);
    void int2cbor(int64_t n);
    void text2cbor(const std::string& text);
    void text2cbor(const char* begin, const char* end);
    // Writes one head: major (one of Major) plus the argument in its shortest form,
    // or in 8 bytes when forcedSize is 8.
    void mtv(uint8_t major, uint64_t argument, int forcedSize = 0);

private:
    void double2cbor(double number);

    std::vector<uint8_t>& m_out;
};

// Appends the CBOR form of value to out.
void encode(const Json::Value& value, std::vector<uint8_t>& out);

}
