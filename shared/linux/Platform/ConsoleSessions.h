#pragma once

#include <string>
#include <vector>

namespace corvanti { namespace Platform {

struct ConsoleSession
{
    std::string user;
    std::string line;
    bool onConsole = false;
};

// The user sessions that utmp lists (USER_PROCESS entries), in its order. utmpFile null means
// the system's own file. False when the file cannot be read.
bool ReadConsoleSessions(const char* utmpFile, std::vector<ConsoleSession>& out);

// A local display (":0", ":1.0") or a virtual console ("tty2") is this machine's console;
// remote terminals ("pts/0") are not.
bool IsConsoleLine(const std::string& line);

} }
