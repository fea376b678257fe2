#pragma once

#include <cstdint>

namespace corvanti { namespace testing {

// The process's resident memory in bytes (from /proc/self/statm); 0 when it cannot be read.
int64_t ResidentBytes();

} }
