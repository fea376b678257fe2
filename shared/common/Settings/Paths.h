#pragma once

#include <string>

// The data and log directories. Callers pass Platform::IsLaunchedAsRoot() as `system`.

namespace corvanti { namespace Settings { namespace Paths {

// The expansion of "~" (HOME), or "/tmp" when there is none. The argument is not used.
std::string GetHome(bool system);

// "/var/db/corvanti/" for the system, else the home directory with "/.corvanti/".
// The directory is created (mode 0700) when missing. Empty when the directory, or one of the
// directories that lead to it below the home, belongs to another user: it is not ours to use.
std::string GetData(bool system);

// "/Library/Logs/Corvanti/" for the system, else the home directory with
// "/Library/Logs/Corvanti/"; prepared as GetData prepares its directory.
std::string GetLogs(bool system);

} } }
