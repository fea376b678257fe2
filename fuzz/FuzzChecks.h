#pragma once

// Checks shared by the fuzz targets: whatever a decoder accepts must survive our own
// writers and decoders unchanged, and nothing may crash on the way.
#include "JSON/CborDecoder.h"
#include "JSON/CborEncoder.h"
#include "JSON/PasswordMasking.h"
#include "JSON/ValueText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_checks {

inline void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Depth of arrays and objects (a scalar is 0).
inline unsigned Depth(const Json::Value& value)
{
    if (!value.isArray() && !value.isObject())
        return 0;
    unsigned deepest = 0;
    for (const auto& child : value) {
        const unsigned d = Depth(child);
        if (d > deepest)
            deepest = d;
    }
    return deepest + 1;
}

// The text of these reals does not read back as a value with the same text: NaN and the
// infinities have no number text, -0 reads back as the integer 0, and in sixteen digits
// the largest reals round up past the range of a double, which the reader refuses.
inline bool HasRealThatTextCannotCarry(const Json::Value& value)
{
    if (value.type() == Json::realValue) {
        const double number = value.asDouble();
        if (!std::isfinite(number) || (number == 0 && std::signbit(number)))
            return true;
        const std::string text = corvanti::JSON::AnyValueText(value);
        return std::isinf(std::strtod(text.c_str(), nullptr));
    }
    for (const auto& child : value) {
        if (HasRealThatTextCannotCarry(child))
            return true;
    }
    return false;
}

// Our CBOR of a value decodes to a value whose CBOR is the same bytes.
inline void CheckCborRoundTrip(const Json::Value& value)
{
    std::vector<uint8_t> first;
    cbor::encode(value, first);
    Json::Value decoded;
    const char* error = nullptr;
    const bool ok = cbor::decode(first.data(), first.size(), decoded, &error);
    if (Depth(value) > cbor::Decoder::kMaxDepth) {
        Require(!ok, "a value nested past the limit decoded");
        return;
    }
    Require(ok, "our own encoding did not decode");
    std::vector<uint8_t> second;
    cbor::encode(decoded, second);
    Require(first == second, "encode(decode(encode(v))) differs from encode(v)");
}

// The compact text of a value reads back as a value with the same text. Reals have only
// sixteen significant digits, so the value read back may hold a neighbouring double, but
// its text is the same.
inline void CheckTextRoundTrip(const Json::Value& value)
{
    const std::string text = corvanti::JSON::AnyValueText(value);
    const std::string line = corvanti::JSON::ValueToString(value);
    Require(line.size() == text.size() + 1 || !(value.isArray() || value.isObject()), "line end");
    if (HasRealThatTextCannotCarry(value) || Depth(value) >= 1000)
        return;
    Json::Value back;
    Require(corvanti::JSON::StringToValue(line, back), "our own text did not parse");
    Require(corvanti::JSON::ValueToString(back) == line, "text round trip changed the value");
}

inline void CheckMasking(const Json::Value& value)
{
    Json::Value copy = value;
    corvanti::JSON::MaskPasswords(copy);
    corvanti::JSON::AnyValueText(copy);
}

inline void CheckDecoded(const Json::Value& value)
{
    CheckCborRoundTrip(value);
    CheckTextRoundTrip(value);
    CheckMasking(value);
}

}
