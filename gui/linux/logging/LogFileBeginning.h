#pragma once

#include <chrono>
#include <optional>
#include <string>

// When the log file open at descriptor was begun, so that its age survives restarts of the
// program: the time of its first line ("[yyyy-mm-dd hh:mm:ss...", local time, as the application
// writes its lines), else the file's birth time when the file system keeps one. Nothing for an
// empty file, or when neither is known. The descriptor's offset is left as it was.
std::optional<std::chrono::system_clock::time_point> LogFileBeginning(int descriptor);

// The time at the start of a line written with the pattern "[%Y-%m-%d %H:%M:%S...", read as
// local time; nothing when the line does not start so.
std::optional<std::chrono::system_clock::time_point> LineTime(const std::string& line);
