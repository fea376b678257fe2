/*
 * Turns CBOR bytes and Json values into plain strings, so that codec tests can compare results as
 * text. EncodeHex and DecodeHex wrap the codec with the hex converters, and Describe walks a value
 * recursively to give it an exact text form. Nothing is shared between calls.
 */
#include "CborTestHelpers.h"

#include "JSON/CborDecoder.h"
#include "JSON/CborEncoder.h"

#include <cstdio>
#include <cstring>

namespace codec_test {

// Takes two digits at a time and drops an odd last one: "a1f" gives the single byte 0xa1.
// std::stoul throws if it finds no number in a pair.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    return hex;
}

std::string EncodeHex(const Json::Value& value)
{
    std::vector<uint8_t> out;
    cbor::encode(value, out);
    return ToHex(out);
}

std::string DecodeHex(const std::string& hex, Json::Value& value)
{
    const std::vector<uint8_t> bytes = FromHex(hex);
    const char* error = nullptr;
    if (cbor::decode(bytes.data(), bytes.size(), value, &error))
        return "";
    // An error without text still gives a non-empty result, because "" means success.
    return error ? error : "(no error text)";
}

namespace {

std::string BytesHex(const char* begin, const char* end)
{
    return ToHex(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(begin), reinterpret_cast<const uint8_t*>(end)));
}

}

std::string Describe(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return "n";
    case Json::booleanValue:
        return value.asBool() ? "t" : "f";
    case Json::intValue:
        return "i:" + std::to_string(value.asLargestInt());
    case Json::uintValue:
        return "i:" + std::to_string(value.asLargestUInt());
    case Json::realValue: {
        const double number = value.asDouble();
        uint64_t bits;
        // Copying the bits keeps apart what == would not, such as 0.0 and -0.0; 1.0 becomes
        // "d:3ff0000000000000".
        std::memcpy(&bits, &number, sizeof(bits));
        char text[24];
        std::snprintf(text, sizeof(text), "d:%016llx", static_cast<unsigned long long>(bits));
        return text;
    }
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // The begin and end pair keeps zero bytes inside the text, which a C string would cut off.
        value.getString(&begin, &end);
        return "s:" + BytesHex(begin, end);
    }
    case Json::arrayValue: {
        std::string text = "[";
        for (Json::ArrayIndex i = 0; i < value.size(); ++i)
            text += (i ? "," : "") + Describe(value[i]);
        return text + "]";
    }
    case Json::objectValue: {
        std::string text = "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            text += (first ? "s:" : ",s:") + BytesHex(name, end) + "=" + Describe(*it);
            first = false;
        }
        return text + "}";
    }
    }
    // Reached only by a type value outside the cases above.
    return "?";
}

}
