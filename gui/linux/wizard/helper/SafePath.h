#pragma once

#include <string>

// Files that only root can change, opened so that what was checked is what is used: every folder
// is opened below the one above it, a link anywhere on the way is refused, and every check is
// made on the open descriptor. A folder above may be writable by all when it is sticky (such as /tmp), as its
// entries are still only their owners' to replace.

// Opens the folder at the absolute path when it and every folder above it are real folders (no
// links), root's and writable by nobody else; resolved gets the path without "." and "..".
// -1 with problem.
int OpenRootOwnedFolder(const std::string& path, std::string& resolved, std::string& problem);

// Opens the regular file name (a plain name, itself no link) of an open folder when it is root's
// and writable by nobody else. The descriptor closes on exec. -1 with problem.
int OpenRootOwnedFileAt(int folder, const std::string& folderPath, const std::string& name, std::string& problem);

// Whether the file at path is such a file, in such folders; problem says why not.
bool IsRootOwnedFile(const std::string& path, std::string& problem);
