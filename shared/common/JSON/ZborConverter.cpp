/*
 * Decodes a byte buffer into a Json::Value through ZborDecoder; a failure is logged and answered
 * with a null value.
 */
#include "JSON/ZborConverter.h"

#include "Core/Logging.h"
#include "JSON/MessageDecoders.h"

#include <string>

Json::Value ZborConverter::parse(const char* data, size_t size) const
{
    Json::Value value;
    std::string error;
    if (corvanti::JSON::ZborDecoder(data, size, value, error))
        return value;
    corvanti::Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    log.Error("ZborDecoder failed: %s", error.c_str());
    // A fresh null value, so nothing the decoder left in value gets out.
    return Json::Value();
}

const ZborConverter& ZborConverter::Instance()
{
    static const ZborConverter instance;
    return instance;
}
