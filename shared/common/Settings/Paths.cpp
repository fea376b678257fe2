#include "Settings/Paths.h"

#include "Settings/HomeDirectory.h"
#include "Settings/PrivateDirectory.h"

#include <cstdlib>
#include <sys/stat.h>

namespace corvanti { namespace Settings { namespace Paths {

namespace {

// Joins without a second separator between the parts.
std::string Join(std::string head, const char* tail)
{
    while (!head.empty() && head.back() == '/')
        head.pop_back();
    return head + tail;
}

// Empty when the folder is not ours. makePrivate also takes an existing folder of ours away
// from everybody else.
std::string Prepare(const std::string& base, const std::string& path, bool makePrivate)
{
    const DirectoryState state = PreparePrivateDirectory(base, path);
    if (state == DirectoryState::Foreign)
        return std::string();
    if (makePrivate && state == DirectoryState::Ready)
        ::chmod(path.c_str(), 0700);
    return path;
}

// "<variable's folder>/corvanti/", or the home with the default below it when the variable
// is unset, empty or relative (which the base directory rules say to ignore).
std::string UserFolder(const char* variable, const char* defaultBelowHome, bool makePrivate)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return Prepare(value, Join(value, "/corvanti/"), makePrivate);
    const std::string home = GetHome(false);
    return Prepare(home, Join(home, defaultBelowHome), makePrivate);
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
        return Prepare("/", "/var/lib/corvanti/", false);
    return UserFolder("XDG_DATA_HOME", "/.local/share/corvanti/", false);
}

std::string GetLogs(bool system)
{
    if (system)
        return Prepare("/", "/var/log/corvanti/", true);
    return UserFolder("XDG_STATE_HOME", "/.local/state/corvanti/", true);
}

} } }
