#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvanti { namespace Core { namespace Tools {

// The name shown for the calling thread in log lines (at most 127 characters); the kernel
// gets its first 15 characters.
void SetThreadName(const char* name);
const char* GetThreadName();

// Wall-clock milliseconds since the Unix epoch.
int64_t Time();

// Milliseconds of a clock that never goes backwards; due times of timed work use it.
int64_t MonotonicTime();

namespace Base64 {
// Standard Base64 on one line; false (out unchanged) for an empty input.
bool Encode(const std::vector<uint8_t>& in, std::string& out);
}

namespace Compat {
// The C library's message for errnum; empty when it gives none.
std::string strerror(int errnum);
}

} } }
