/*
 * Parses JSON text through JsonDecoder; a failure is logged and gives a null value, which the
 * caller cannot tell from a text that is just null.
 */
#include "JSON/JsonConverter.h"

#include "Core/Logging.h"
#include "JSON/MessageDecoders.h"

#include <string>

Json::Value JsonConverter::parse(const char* data, size_t size) const
{
    Json::Value value;
    std::string error;
    if (corvanti::JSON::JsonDecoder(data, size, value, error))
        return value;
    corvanti::Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    log.Error("JsonDecoder failed: %s", error.c_str());
    return Json::Value();
}

const JsonConverter& JsonConverter::Instance()
{
    static const JsonConverter instance;
    return instance;
}
