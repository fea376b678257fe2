#pragma once

#include <string>

namespace corvanti { namespace Core { namespace Logging {

// Log files name the account and its machines. Each one the program writes is its user's alone
// (0600), also when it was found readable by others (left so by an earlier version or made by
// "touch"). Only a regular file of the effective user is changed; another user's file is not
// ours to change, even for root.
void KeepToOwner(int descriptor);

// Opens the live log file at path with access (O_WRONLY or O_RDWR, with O_APPEND when wanted) as
// the backups are opened: a link is not followed, and neither is anything but a regular file
// written to, nor waited on. Made when missing, then kept to its owner as above. -1 with problem.
int OpenLiveLogFile(const std::string& path, int access, std::string& problem);
// The same for name in the folder open at folder (or AT_FDCWD).
int OpenLiveLogFileAt(int folder, const std::string& name, int access, std::string& problem);

// The same for the numbered backups "<base>.<n><extension>" of a log found in directory: files
// that a rotation moves on without opening them.
void KeepBackupsToOwner(const std::string& directory, const std::string& base, const std::string& extension);

} } }
