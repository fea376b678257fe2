/*
 * Tells who runs the process and who sits at the console. The console user comes from the active
 * seats' user ids, turned into account names, with "root" as the fallback.
 */
#include "Platform/Platform.h"

#include "Platform/ConsoleSeats.h"

#include "Core/Logging.h"

#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace corvanti { namespace Platform {

std::string GetSystemType()
{
    return "OSX";
}

bool IsLaunchedAsRoot()
{
    // The effective id decides, so a set-user-ID program owned by root counts as root.
    return ::geteuid() == 0;
}

std::string UserName(uid_t uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown id is no error to getpwuid_r: it returns 0 and leaves found null.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::string();
    return found->pw_name;
}

std::string GetConsoleUser()
{
    std::vector<uid_t> users;
    if (!ReadActiveSeatUsers(users)) {
        // Normal in containers and on servers; said once, not at every call.
        static std::once_flag told;
        std::call_once(told, [] {
            Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
            log.Info("no seat (no logind or no local console): the console user is root");
        });
        return "root";
    }
    for (uid_t uid : users) {
        const std::string name = UserName(uid);
        if (!name.empty())
            return name;
    }
    return "root";
}

} }
