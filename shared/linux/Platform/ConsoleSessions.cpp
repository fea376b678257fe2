/*
 * Walks the utmp records under one process-wide lock and copies those of user processes, telling
 * console from remote sessions by the line name alone.
 */
#include "Platform/ConsoleSessions.h"

#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utmpx.h>

namespace corvanti { namespace Platform {

namespace {

// The utmp reading functions keep one hidden cursor per process.
std::mutex g_utmpLock;

std::string FieldText(const char* field, std::size_t size)
{
    // A full utmp field has no closing null byte, so the search for the end stops at the field's
    // size.
    return std::string(field, ::strnlen(field, size));
}

} // namespace

bool IsConsoleLine(const std::string& line)
{
    if (line.size() >= 2 && line[0] == ':' && line[1] >= '0' && line[1] <= '9')
        return true;
    // "tty" alone is too short to pass; "tty2" has four characters and passes.
    return line.size() > 3 && line.compare(0, 3, "tty") == 0;
}

bool ReadConsoleSessions(const char* utmpFile, std::vector<ConsoleSession>& out)
{
    const char* path = utmpFile ? utmpFile : _PATH_UTMPX;
    // getutxent cannot tell an unreadable file from an empty one.
    if (::access(path, R_OK) != 0)
        return false;

    std::lock_guard<std::mutex> lock(g_utmpLock);
    if (utmpFile && ::utmpxname(utmpFile) != 0)
        return false;
    ::setutxent();
    while (const struct utmpx* entry = ::getutxent()) {
        if (entry->ut_type != USER_PROCESS)
            continue;
        ConsoleSession session;
        session.user = FieldText(entry->ut_user, sizeof entry->ut_user);
        session.line = FieldText(entry->ut_line, sizeof entry->ut_line);
        session.onConsole = IsConsoleLine(session.line);
        out.push_back(session);
    }
    ::endutxent();
    // The file name is state of the whole process, so the default is put back before the lock is
    // released.
    if (utmpFile)
        ::utmpxname(_PATH_UTMPX);
    return true;
}

} }
