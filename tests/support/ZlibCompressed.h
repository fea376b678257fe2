#pragma once

#include <zlib.h>

#include <string>

// The bytes as zlib compresses them, as the local service sends a zlib CBOR payload.
std::string ZlibCompressed(const std::string& data, int level = Z_DEFAULT_COMPRESSION);
