/*
 * Walks an absolute path from "/" downwards, holding one descriptor for the folder reached and
 * opening the next name relative to it, so a folder renamed meanwhile cannot redirect the walk.
 * Check then judges each opened descriptor by fstat. OpenRootOwnedFolder yields the folder and its
 * normalised path, which are what OpenRootOwnedFileAt needs to open a file in it; IsRootOwnedFile
 * chains the two and keeps neither open. A descriptor returned is the caller's to close, while the
 * failure paths close what they opened.
 */
#include "SafePath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Kind { FolderAbove, Folder, File };

bool Check(int fd, const std::string& path, Kind kind, std::string& problem)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    const bool directory = S_ISDIR(info.st_mode);
    if (kind == Kind::File && !S_ISREG(info.st_mode)) {
        problem = path + ": not a regular file";
        return false;
    }
    if (kind != Kind::File && !directory) {
        problem = path + ": not a folder";
        return false;
    }
    if (info.st_uid != 0) {
        problem = path + ": not owned by root";
        return false;
    }
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // The sticky bit excuses write access only in a folder passed through. A root folder of mode
    // 1777 is accepted as FolderAbove but refused as Folder, since others could still add entries
    // to it.
    const bool sticky = kind == Kind::FolderAbove && (info.st_mode & S_ISVTX) != 0;
    if (othersWrite && !sticky) {
        problem = path + ": writable by others than root";
        return false;
    }
    return true;
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Serves only the wording of an error after an open has failed; whether something is opened does
// not depend on this lookup by name.
bool IsLink(int folder, const std::string& name)
{
    struct stat info;
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The absolute path with "." and ".." taken out by its words alone. That names the folder meant
// as long as no folder on the way is a link, and the walk refuses links.
bool Normalise(const std::string& path, std::string& normal)
{
    if (path.empty() || path[0] != '/')
        return false;
    std::vector<std::string> names;
    for (std::string::size_type start = 0; start < path.size();) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string name = path.substr(start, slash - start);
        if (name == "..") {
            // At the root there is nothing to take back, so "/../etc" becomes "/etc";
            // "/a/./b//../c" becomes "/a/c".
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = slash + 1;
    }
    normal.clear();
    for (const std::string& name : names)
        normal += "/" + name;
    if (normal.empty())
        normal = "/";
    return true;
}

} // namespace

int OpenRootOwnedFolder(const std::string& path, std::string& resolved, std::string& problem)
{
    if (!Normalise(path, resolved)) {
        problem = path + ": not an absolute path";
        return -1;
    }
    // O_PATH is enough for fstat and as the base of openat, and needs no read permission on the
    // folder itself. The descriptor returned at the end is of this kind too, so it cannot be used
    // to list the folder.
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !Check(fd, "/", resolved == "/" ? Kind::Folder : Kind::FolderAbove, problem)) {
        if (fd < 0)
            problem = std::string("/: ") + std::strerror(errno);
        else
            ::close(fd);
        return -1;
    }
    // For "/opt/app" the first round opens "opt" as a folder above, with sofar "/opt"; the second
    // finds no further slash, opens "app" and checks it as the final folder. For "/" alone the
    // loop does not run.
    for (std::string::size_type start = 1; start < resolved.size();) {
        std::string::size_type slash = resolved.find('/', start);
        if (slash == std::string::npos)
            slash = resolved.size();
        const std::string sofar = resolved.substr(0, slash);
        const std::string name = resolved.substr(start, slash - start);
        // A link is refused, not followed: whoever may change the folder that holds it chooses
        // where it leads.
        const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Kept before IsLink makes its own system call, which may overwrite errno. The error
            // alone does not tell a link, because O_DIRECTORY with O_NOFOLLOW can report one as
            // "not a directory".
            const int error = errno;
            problem = sofar + ": " + (IsLink(fd, name) ? std::string("a symbolic link") : std::string(std::strerror(error)));
            ::close(fd);
            return -1;
        }
        ::close(fd);
        if (!Check(next, sofar, slash == resolved.size() ? Kind::Folder : Kind::FolderAbove, problem)) {
            ::close(next);
            return -1;
        }
        fd = next;
        start = slash + 1;
    }
    return fd;
}

int OpenRootOwnedFileAt(int folder, const std::string& folderPath, const std::string& name, std::string& problem)
{
    const std::string path = folderPath + "/" + name;
    // A slash in the name would let openat pass through further folders, where O_NOFOLLOW guards
    // only the last part and no folder is checked.
    if (!IsPlainName(name)) {
        problem = path + ": not a plain file name";
        return -1;
    }
    // Non-blocking, so that a pipe put there cannot hold the open.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = path + ": " + (errno == ELOOP ? std::string("a symbolic link") : std::string(std::strerror(errno)));
        return -1;
    }
    // Once the file is known to be regular, its status flags are cleared to end the non-blocking
    // mode. F_SETFL leaves the access mode alone, so the descriptor stays read-only.
    if (!Check(fd, path, Kind::File, problem) || ::fcntl(fd, F_SETFL, 0) != 0) {
        if (problem.empty())
            problem = path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool IsRootOwnedFile(const std::string& path, std::string& problem)
{
    const std::string::size_type slash = path.rfind('/');
    std::string resolved;
    // "/etc/hosts" splits into "/etc" and "hosts", and "/hosts" into "/" and "hosts". Without a
    // slash the folder is empty, which is refused as not absolute; a trailing slash leaves an
    // empty name, which is refused as not plain.
    const int folder = OpenRootOwnedFolder(slash == 0 ? "/" : path.substr(0, slash == std::string::npos ? 0 : slash), resolved, problem);
    if (folder < 0)
        return false;
    // The root is passed as an empty folder path, so that messages read "/name" and not "//name".
    const int file = OpenRootOwnedFileAt(folder, resolved == "/" ? "" : resolved, path.substr(slash + 1), problem);
    ::close(folder);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}
