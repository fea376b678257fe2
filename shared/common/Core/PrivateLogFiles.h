#pragma once

#include <string>

namespace corvanti { namespace Core { namespace Logging {

// Log files name the account and its machines. Each one the program writes is its user's alone
// (0600), also when it was found readable by others (left so by an earlier version or made by
// "touch"). Only a regular file of the effective user is changed; another user's file is not
// ours to change, even for root.
void KeepToOwner(int descriptor);

// The same for the numbered backups "<base>.<n><extension>" of a log found in directory: files
// that a rotation moves on without opening them.
void KeepBackupsToOwner(const std::string& directory, const std::string& base, const std::string& extension);

} } }
