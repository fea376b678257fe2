#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace corvanti { namespace JSON {

// A compressed payload may inflate to at most this many bytes (16 MiB). Real messages
// stay far below it; without a bound a few kilobytes of zlib could claim gigabytes.
const size_t kMaxInflatedSize = 16u << 20;

// The payload decoders of the message connection. Each returns false on failure and
// leaves a short text in error (possibly empty for zlib failures without a message). The
// texts of what they decode are valid UTF-8: ill-formed sequences become U+FFFD.

// JSON text (comments allowed); a text that could hold more than cbor::Decoder::kMaxItems
// values is refused before it is parsed.
bool JsonDecoder(const char* data, size_t size, Json::Value& value, std::string& error);
// CBOR, through cbor::decode.
bool CborDecoder(const char* data, size_t size, Json::Value& value, std::string& error);
// A zlib stream (with its header) of CBOR, inflated to at most kMaxInflatedSize bytes.
bool ZborDecoder(const char* data, size_t size, Json::Value& value, std::string& error);

// The text of a ZborDecoder failure when the payload inflates past kMaxInflatedSize.
extern const char* const inflated_too_large;

} }
