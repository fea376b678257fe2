// zlib-compressed CBOR payloads from the peer.
#include "FuzzChecks.h"

#include "JSON/MessageDecoders.h"

#include <zlib.h>

#include <cstring>
#include <string>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Random bytes are almost never a zlib stream, so most of the time the mutation works on
// the inflated CBOR and compresses it again; otherwise the raw stream is mutated, which
// reaches the truncated and corrupt cases.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (seed % 4 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    uint8_t inflated[16384];
    uLongf inflatedSize = sizeof(inflated);
    if (uncompress(inflated, &inflatedSize, data, size) != Z_OK)
        inflatedSize = 0;
    inflatedSize = LLVMFuzzerMutate(inflated, inflatedSize, sizeof(inflated));
    uLongf compressedSize = maxSize;
    if (compress(data, &compressedSize, inflated, inflatedSize) != Z_OK)
        return LLVMFuzzerMutate(data, size, maxSize);
    return compressedSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value value;
    std::string error;
    if (corvanti::JSON::ZborDecoder(reinterpret_cast<const char*>(data), size, value, error))
        fuzz_checks::CheckDecoded(value);
    return 0;
}
