#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>

// Parses one payload format of the message connection. Implementations hold no state,
// so one instance of each serves every thread.
class BaseConverter
{
public:
    virtual ~BaseConverter();
    // The decoded value, or a null value after logging the failure.
    virtual Json::Value parse(const char* data, size_t size) const = 0;

    // The shared instance for a frame's format byte: 3 CBOR, 4 zlib-compressed CBOR,
    // anything else JSON text.
    static const BaseConverter& ForFormat(uint8_t format);
};
