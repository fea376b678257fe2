#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace codec_test {

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const std::vector<uint8_t>& bytes);

// Our encoding of value, as hex.
std::string EncodeHex(const Json::Value& value);

// Decodes hex with cbor::decode; returns the error text, or "" on success.
std::string DecodeHex(const std::string& hex, Json::Value& value);

// A text form of a value that tells the kinds apart exactly: "n", "t", "f", "i:<decimal>"
// for both integer kinds, "d:<16 hex digits of the IEEE bits>", "s:<hex of the bytes>",
// "[a,b]" and "{key-description=value-description,...}" in ascending byte order of the
// keys. The Python peer writes the same form.
std::string Describe(const Json::Value& value);

}
