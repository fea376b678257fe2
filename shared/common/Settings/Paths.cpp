#include "Settings/Paths.h"

#include "Settings/HomeDirectory.h"
#include "Settings/PrivateDirectory.h"

#include <cstdlib>
#include <sys/stat.h>

namespace corvanti { namespace Settings { namespace Paths {

namespace {

struct Location
{
    std::string base; // the folder below which missing folders are made
    std::string path;
};

// Joins without a second separator between the parts.
std::string Join(std::string head, const char* tail)
{
    while (!head.empty() && head.back() == '/')
        head.pop_back();
    return head + tail;
}

// Empty when the folder is not ours. makePrivate also takes an existing folder of ours away
// from everybody else.
std::string Prepare(const Location& where, bool makePrivate)
{
    const DirectoryState state = PreparePrivateDirectory(where.base, where.path);
    if (state == DirectoryState::Foreign)
        return std::string();
    if (makePrivate && state == DirectoryState::Ready)
        ::chmod(where.path.c_str(), 0700);
    return where.path;
}

// The deepest folder of the path that exists ("/" at least).
std::string ExistingAncestor(std::string path)
{
    struct stat info;
    while (path.size() > 1 && ::stat(path.c_str(), &info) != 0) {
        const std::string::size_type slash = path.find_last_of('/');
        path.erase(slash == 0 ? 1 : slash);
    }
    return path;
}

// "<variable's folder>/corvanti/", or the home with the default below it when the variable
// is unset, empty or relative (which the base directory rules say to ignore). Folders are
// made below the variable's folder (or what exists of it), or below the home.
Location UserLocation(const char* variable, const char* defaultBelowHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return {ExistingAncestor(value), Join(value, "/corvanti/")};
    const std::string home = GetHome(false);
    return {home, Join(home, defaultBelowHome)};
}

Location DataLocation(bool system)
{
    if (system)
        return {"/", "/var/lib/corvanti/"};
    return UserLocation("XDG_DATA_HOME", "/.local/share/corvanti/");
}

Location LogsLocation(bool system)
{
    if (system)
        return {"/", "/var/log/corvanti/"};
    return UserLocation("XDG_STATE_HOME", "/.local/state/corvanti/");
}

} // namespace

std::string GetHome(bool)
{
    std::string home = ExpandHome();
    return home.empty() ? std::string("/tmp") : home;
}

std::string GetData(bool system)
{
    return Prepare(DataLocation(system), false);
}

std::string GetLogs(bool system)
{
    return Prepare(LogsLocation(system), true);
}

std::string LogsPath(bool system)
{
    return LogsLocation(system).path;
}

std::string PrepareLogFolder(bool system, const std::string& folder)
{
    return Prepare({LogsLocation(system).base, folder}, true);
}

} } }
