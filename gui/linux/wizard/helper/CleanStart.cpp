#include "CleanStart.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Limit
{
    int resource;
    const char* name;
    rlim_t soft;
    rlim_t hard;
};

constexpr rlim_t kStackBytes = 8 * 1024 * 1024;

const Limit kLimits[] = {
    { RLIMIT_CORE, "core file size", 0, 0 },
    { RLIMIT_CPU, "processor time", RLIM_INFINITY, RLIM_INFINITY },
    { RLIMIT_DATA, "data size", RLIM_INFINITY, RLIM_INFINITY },
    { RLIMIT_AS, "address space", RLIM_INFINITY, RLIM_INFINITY },
    { RLIMIT_FSIZE, "file size", RLIM_INFINITY, RLIM_INFINITY },
    { RLIMIT_NOFILE, "open files", 1024, 4096 },
    { RLIMIT_STACK, "stack size", kStackBytes, RLIM_INFINITY },
};

bool Set(const Limit& limit)
{
    rlimit value{ limit.soft, limit.hard };
    if (::setrlimit(limit.resource, &value) == 0)
        return true;
    rlimit current;
    if (errno != EPERM || ::getrlimit(limit.resource, &current) != 0)
        return false;
    // Raising a hard limit takes a right that root lacks in some containers: as high as it may go.
    value = { std::min(limit.soft, current.rlim_max), std::min(limit.hard, current.rlim_max) };
    return ::setrlimit(limit.resource, &value) == 0;
}

} // namespace

bool CloseInheritedDescriptors(std::string& problem)
{
    if (::close_range(3, UINT_MAX, 0) == 0)
        return true;
    problem = std::string("cannot close the inherited descriptors: ") + std::strerror(errno);
    return false;
}

bool ResetResourceLimits(std::string& problem)
{
    for (const Limit& limit : kLimits) {
        if (!Set(limit)) {
            problem = std::string("cannot set the limit of ") + limit.name + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
