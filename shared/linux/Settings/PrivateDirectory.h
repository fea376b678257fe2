#pragma once

#include <string>

namespace corvanti { namespace Settings {

enum class DirectoryState
{
    Ready,   // exists (or was made) and is ours
    Failed,  // could not be examined or made; the caller meets the failure when it opens files
    Foreign  // it, or a directory leading to it below base, belongs to another user: not to be used
};

// Makes the directory `path` (below `base`, which must lead it) with its missing parents,
// each with mode 0700. Directories that already exist below base must belong to the effective
// user (those leading to it may also belong to root). Problems are logged and written to the
// standard error stream.
DirectoryState PreparePrivateDirectory(const std::string& base, const std::string& path);

} }
