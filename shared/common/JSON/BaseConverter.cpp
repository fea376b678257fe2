/*
 * Maps a format byte to a shared converter, which the caller must not delete; an unknown byte
 * selects JSON instead of failing.
 */
#include "JSON/BaseConverter.h"

#include "JSON/CborConverter.h"
#include "JSON/JsonConverter.h"
#include "JSON/ZborConverter.h"

BaseConverter::~BaseConverter() = default;

const BaseConverter& BaseConverter::ForFormat(uint8_t format)
{
    switch (format) {
    case 3:
        return CborConverter::Instance();
    case 4:
        return ZborConverter::Instance();
    default:
        return JsonConverter::Instance();
    }
}
