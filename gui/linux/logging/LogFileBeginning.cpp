/*
 * Finds out when a log file was begun, from the time stamp of its first line or, failing that,
 * from the birth time the file system keeps.
 */
#include "logging/LogFileBeginning.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::chrono::system_clock::time_point> BirthTime(int descriptor)
{
    struct statx info;
    // The call can succeed on a file system that keeps no birth time, so the returned mask is
    // tested too.
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(info.stx_btime.tv_sec));
}

} // namespace

std::optional<std::chrono::system_clock::time_point> LineTime(const std::string& line)
{
    std::tm fields{};
    char close = 0;
    if (std::sscanf(line.c_str(), "[%4d-%2d-%2d %2d:%2d:%2d%c", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &close) != 7 ||
        (close != '.' && close != ']'))
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. The stamp is
    // taken as local time, and -1 lets mktime() work out whether summer time applied.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_isdst = -1;
    const std::time_t time = std::mktime(&fields);
    if (time == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(time);
}

std::optional<std::chrono::system_clock::time_point> LogFileBeginning(int descriptor)
{
    // The time stamp is all that is read of the first line, however long the line is.
    char start[64];
    // pread() leaves the file offset alone, and one byte stays free for the terminating zero. An
    // empty or unreadable file ends here without a birth time lookup.
    const ssize_t length = ::pread(descriptor, start, sizeof start - 1, 0);
    if (length <= 0)
        return std::nullopt;
    start[length] = 0;
    if (const auto time = LineTime(start))
        return time;
    return BirthTime(descriptor);
}
