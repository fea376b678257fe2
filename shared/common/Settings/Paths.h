#pragma once

#include <string>

// The data and log directories. Callers pass Platform::IsLaunchedAsRoot() as `system`.

namespace corvanti { namespace Settings { namespace Paths {

// The expansion of "~" (HOME), or "/tmp" when there is none. The argument is not used.
std::string GetHome(bool system);

// "/var/lib/corvanti/" for the system, else "$XDG_DATA_HOME/corvanti/" (by default the home
// directory with "/.local/share/corvanti/"). The directory is created (mode 0700) when
// missing. Empty when the directory, or one of the directories that lead to it below the home
// (or below the XDG folder), belongs to another user: it is not ours to use.
std::string GetData(bool system);

// "/var/log/corvanti/" for the system, else "$XDG_STATE_HOME/corvanti/" (by default the home
// directory with "/.local/state/corvanti/"); prepared as GetData prepares its directory, and
// then made private (0700) whatever mode it had: the logs name the user's account and machines.
std::string GetLogs(bool system);

// The folder that GetLogs gives, without making or checking it.
std::string LogsPath(bool system);

// Another folder of logs in the place of GetLogs' (such as a program's own beside the product's),
// made, checked and made private as GetLogs does its folder: empty when GetLogs would refuse it.
std::string PrepareLogFolder(bool system, const std::string& folder);

} } }
