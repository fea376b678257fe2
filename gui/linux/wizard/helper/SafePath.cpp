#include "SafePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

bool Check(const std::string& path, bool isLast, bool wantDirectory, std::string& problem)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    const bool directory = S_ISDIR(info.st_mode);
    if (isLast && !wantDirectory && !S_ISREG(info.st_mode)) {
        problem = path + ": not a regular file";
        return false;
    }
    if ((!isLast || wantDirectory) && !directory) {
        problem = path + ": not a folder";
        return false;
    }
    if (info.st_uid != 0) {
        problem = path + ": not owned by root";
        return false;
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = directory && !isLast && (info.st_mode & S_ISVTX) != 0;
    if (othersWrite && !sticky) {
        problem = path + ": writable by others than root";
        return false;
    }
    return true;
}

} // namespace

bool ResolveRootOwnedPath(const std::string& path, bool wantDirectory, std::string& resolved, std::string& problem)
{
    char buffer[PATH_MAX];
    if (path.empty() || ::realpath(path.c_str(), buffer) == nullptr) {
        problem = path + ": " + std::strerror(path.empty() ? ENOENT : errno);
        return false;
    }
    resolved = buffer;
    if (!Check("/", resolved == "/", wantDirectory, problem))
        return false;
    for (std::string::size_type slash = resolved.find('/', 1);; slash = resolved.find('/', slash + 1)) {
        const bool isLast = slash == std::string::npos;
        if (!Check(resolved.substr(0, isLast ? resolved.size() : slash), isLast, wantDirectory, problem))
            return false;
        if (isLast)
            return true;
    }
}
