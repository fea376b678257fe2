// JSON text payloads from the peer (JsonDecoder) and JSON text handed to StringToValue.
#include "FuzzChecks.h"

#include "JSON/MessageDecoders.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Json::Value value;
    std::string error;
    if (corvanti::JSON::JsonDecoder(text, size, value, error))
        fuzz_checks::CheckDecoded(value);
    else
        fuzz_checks::Require(error == "JSON parsing error", "JsonDecoder error text");

    Json::Value parsed;
    if (corvanti::JSON::StringToValue(std::string(text, size), parsed))
        fuzz_checks::CheckDecoded(parsed);
    return 0;
}
