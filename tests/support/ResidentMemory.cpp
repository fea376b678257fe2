/*
 * Reads the page counts of the process and multiplies the resident one by the page size: 1000
 * pages of 4096 bytes give 4096000.
 */
#include "ResidentMemory.h"

#include <unistd.h>

#include <cstdio>

namespace corvanti { namespace testing {

int64_t ResidentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    return read == 2 ? resident * static_cast<int64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

} }
