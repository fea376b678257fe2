#include "Platform/Platform.h"

#include "Platform/ConsoleSessions.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace corvanti { namespace Platform {

std::string GetSystemType()
{
    return "OSX";
}

bool IsLaunchedAsRoot()
{
    return ::geteuid() == 0;
}

std::string ConsoleUserFromFile(const char* utmpFile)
{
    std::vector<ConsoleSession> sessions;
    if (!ReadConsoleSessions(utmpFile, sessions)) {
        std::fputs("platform: Unable to get IOConsoleUsers\n", stderr);
        return "root";
    }
    for (const ConsoleSession& session : sessions) {
        if (session.onConsole && !session.user.empty())
            return session.user;
    }
    return "root";
}

std::string GetConsoleUser()
{
    return ConsoleUserFromFile(nullptr);
}

} }
