#include "Settings/Paths.h"

#include "Settings/HomeDirectory.h"
#include "Settings/PrivateDirectory.h"

namespace corvanti { namespace Settings { namespace Paths {

namespace {

// Joins without a second separator between the parts.
std::string Join(std::string head, const char* tail)
{
    while (!head.empty() && head.back() == '/')
        head.pop_back();
    return head + tail;
}

std::string Prepare(const std::string& base, const std::string& path)
{
    return PreparePrivateDirectory(base, path) == DirectoryState::Foreign ? std::string() : path;
}

} // namespace

std::string GetHome(bool)
{
    std::string home = ExpandHome();
    return home.empty() ? std::string("/tmp") : home;
}

std::string GetData(bool system)
{
    if (system)
        return Prepare("/", "/var/db/corvanti/");
    std::string home = GetHome(system);
    return Prepare(home, Join(home, "/.corvanti/"));
}

std::string GetLogs(bool system)
{
    if (system)
        return Prepare("/", "/Library/Logs/Corvanti/");
    std::string home = GetHome(system);
    return Prepare(home, Join(home, "/Library/Logs/Corvanti/"));
}

} } }
