#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace control {

// Byte-for-byte copies of a C string up to its NUL; the same on this platform. The caller
// has refused a null pointer already.
std::string cvs_to_ascii(const char* text);
// For user text (UTF-8).
std::string cvs_to_utf8(const char* text);

// Hands text out as a copy made with the C allocator: 0 when out is null (or no memory),
// else 1.
int copy_result(const std::string& text, const char** out);
// The value as compact JSON text with a line end, handed out as above.
int copy_result(const Json::Value& value, const char** out);

// A negative result becomes 0; any other passes unchanged.
int report_cmd_result(int result);

} }
