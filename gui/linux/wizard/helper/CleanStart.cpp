#include "CleanStart.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

bool CloseListedDescriptors(std::string& problem)
{
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), &::closedir);
    if (!listing) {
        problem = std::string("/proc/self/fd: ") + std::strerror(errno);
        return false;
    }
    // Closed once the listing is read, so that closing cannot disturb the reading.
    std::vector<int> inherited;
    if (!ListedDescriptors([&listing] { return ::readdir(listing.get()); }, ::dirfd(listing.get()), inherited, problem))
        return false;
    for (const int fd : inherited)
        ::close(fd);
    return true;
}

} // namespace

bool OpenStandardDescriptors(std::string& problem)
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as those below it are open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            problem = "cannot open /dev/null on descriptor " + std::to_string(fd) + ": " +
                      (opened < 0 ? std::strerror(errno) : "another number came");
            return false;
        }
    }
    return true;
}

bool ResetSignals(std::string& problem)
{
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        // The C library keeps two real-time signals for itself and refuses them (EINVAL).
        if (::sigaction(signal, &action, nullptr) != 0 && errno != EINVAL) {
            problem = "cannot reset signal " + std::to_string(signal) + ": " + std::strerror(errno);
            return false;
        }
    }
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
        problem = std::string("cannot unblock the signals: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool ListedDescriptors(const std::function<const dirent*()>& next, int own, std::vector<int>& listed,
                       std::string& problem)
{
    for (;;) {
        // The end of the listing and a failure both come as nothing; only errno tells them apart.
        errno = 0;
        const dirent* entry = next();
        if (!entry)
            break;
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == 0 && fd >= 3 && fd <= INT_MAX && fd != own)
            listed.push_back(static_cast<int>(fd));
    }
    if (errno == 0)
        return true;
    // What was not read may be open: the caller's socket or file would reach the tools.
    problem = std::string("/proc/self/fd: cannot be read whole: ") + std::strerror(errno);
    return false;
}

bool CloseInheritedDescriptors(std::string& problem)
{
    // With these arguments close_range fails only where it is missing or filtered out, which
    // some filters report as ENOSYS and others as EPERM.
    if (::close_range(3, UINT_MAX, 0) == 0)
        return true;
    const int error = errno;
    if (CloseListedDescriptors(problem))
        return true;
    problem = std::string("cannot close the inherited descriptors: close_range: ") + std::strerror(error) + "; " + problem;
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
