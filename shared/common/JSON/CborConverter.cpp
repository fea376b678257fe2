/*
 * Hands the bytes to CborDecoder and logs its error; a failure returns a fresh null value, so
 * nothing decoded before the error gets out.
 */
#include "JSON/CborConverter.h"

#include "Core/Logging.h"
#include "JSON/MessageDecoders.h"

#include <string>

Json::Value CborConverter::parse(const char* data, size_t size) const
{
    Json::Value value;
    std::string error;
    if (corvanti::JSON::CborDecoder(data, size, value, error))
        return value;
    corvanti::Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    log.Error("CborDecoder failed: %s", error.c_str());
    return Json::Value();
}

const CborConverter& CborConverter::Instance()
{
    static const CborConverter instance;
    return instance;
}
