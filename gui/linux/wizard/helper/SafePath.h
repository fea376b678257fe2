#pragma once

#include <string>

// A path that only root can change: the path with its links resolved, every folder above it root's
// and writable by nobody else (a sticky folder such as /tmp may be writable by all, as its
// entries are still only their owners' to replace), and the path itself root's and writable by
// nobody else. On success resolved holds the path to use; otherwise problem says why.
bool ResolveRootOwnedPath(const std::string& path, bool wantDirectory, std::string& resolved, std::string& problem);
