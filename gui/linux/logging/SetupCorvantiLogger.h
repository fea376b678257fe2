#pragma once

#include <QString>

#include <chrono>
#include <cstddef>

class QObject;
class UserDefaults;

// Rotation of the log files as the user defaults give it.
struct LogRotation
{
    std::size_t maxFileBytes; // "logrotate_size_kb" x 1000; no limit when it is not positive
    std::chrono::seconds maxAge; // "logrotate_time_h" x 3600; never by age when not positive
    int backups; // "logrotate_backups", at least 0
};

LogRotation LogRotationFromDefaults(const UserDefaults& defaults);

// The core writer's maximum size: a signed 32-bit count of bytes.
int CoreLogMaxSize(const LogRotation& rotation);

// The folder of a program's own logs: the product's log folder ("~/.local/state/corvanti")
// for this program, whose logs lie beside the core log; a folder beside it named after any
// other executable.
QString AppLogFolder(const QString& productLogFolder, const QString& executableName);
// The application's own log file of this process: "<folder>/<executable name>.log".
QString AppLogFilePath();

// Both logging systems: spdlog's default logger (system log, console and a file rolled by size
// and age) and the shared runtime's rotating core log "com.norwyn.corvanti.ctrl.log" in the
// user's log folder (Paths::GetLogs); then both follow the default "loglevel" until observer
// goes, also when the defaults' file is changed by somebody else.
void SetupCorvantiLogger(UserDefaults& defaults, QObject* observer);
