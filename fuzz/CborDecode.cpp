// CBOR payloads from the peer: cbor::decode, then everything that follows a decoded message.
#include "FuzzChecks.h"

#include "JSON/MessageDecoders.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value value;
    const char* error = nullptr;
    const bool ok = cbor::decode(data, size, value, &error);
    // error starts as null, so a failed decode that sets no text is caught here.
    fuzz_checks::Require(ok || error != nullptr, "failure without an error text");

    // The second pass goes through the wrapper into its own value; only the two verdicts are
    // compared, not the values or texts.
    Json::Value again;
    std::string text;
    const bool okAgain = corvanti::JSON::CborDecoder(reinterpret_cast<const char*>(data), size, again, text);
    fuzz_checks::Require(ok == okAgain, "CborDecoder disagrees with cbor::decode");
    if (ok)
        fuzz_checks::CheckDecoded(value);
    return 0;
}
