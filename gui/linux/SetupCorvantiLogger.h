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

// "~/Library/Logs/<executable name>", where the program's own logs lie beside the core log in
// "Corvanti" (the name of the program, "corvanti", in the product's spelling).
QString AppLogFolder(const QString& home, const QString& executableName);
// The application's own log file of this process: "<folder>/<executable name>.log".
QString AppLogFilePath();

// Both logging systems: spdlog's default logger (system log, console and a file rolled by size
// and age) and the shared runtime's rotating core log "~/Library/Logs/Corvanti/
// com.norwyn.corvanti.ctrl.log"; then both follow the default "loglevel" until observer goes.
void SetupCorvantiLogger(UserDefaults& defaults, QObject* observer);
