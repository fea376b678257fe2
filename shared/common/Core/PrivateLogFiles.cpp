/*
 * Opens log files and narrows their mode through the open descriptor, so the file examined is the
 * file changed. The live file is opened or created, checked for its type, set back to blocking
 * writes and then passed to KeepToOwner. Backups are found by listing the directory and opened
 * just long enough for the same step. Narrowing the mode is best effort and reports nothing; only
 * a live file that cannot be opened as wanted gives an error.
 */
#include "Core/PrivateLogFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace corvanti { namespace Core { namespace Logging {

namespace {

constexpr mode_t kOwnerOnly = 0600;
// Not through a link, and without waiting on something that is not a file.
constexpr int kUnfollowed = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool IsBackupName(const std::string& name, const std::string& base, const std::string& extension)
{
    const std::string prefix = base + ".";
    // The name must be longer than prefix and extension together, which demands at least one digit
    // and keeps the subtractions below from wrapping. With base "app" and extension ".log",
    // "app.12.log" has 10 characters against 8 and passes, while "app.log" has 7 and fails.
    if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size() - extension.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // may hold.
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

} // namespace

void KeepToOwner(int descriptor)
{
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return;
    // The mask takes in the set-user, set-group and sticky bits, so a file with one of those
    // beside 0600 is also put right.
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) != kOwnerOnly)
        ::fchmod(descriptor, kOwnerOnly);
}

int OpenLiveLogFile(const std::string& path, int access, std::string& problem)
{
    return OpenLiveLogFileAt(AT_FDCWD, path, access, problem);
}

int OpenLiveLogFileAt(int folder, const std::string& name, int access, std::string& problem)
{
    // The mode given here counts only when the file is created; an existing one keeps its mode
    // until KeepToOwner.
    const int descriptor = ::openat(folder, name.c_str(), access | O_CREAT | kUnfollowed, kOwnerOnly);
    if (descriptor < 0) {
        problem = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
        return -1;
    }
    // Copies the reason before closing, since close may change errno and the text that strerror
    // returned.
    const auto refuse = [&](const char* why) {
        problem = why;
        ::close(descriptor);
        return -1;
    };
    struct stat info;
    if (::fstat(descriptor, &info) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse("not a regular file");
    // A file: writes may wait as any file's do.
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Only the one flag is taken out of those read back, so an O_APPEND asked for by the caller
    // stays in force.
    if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(std::strerror(errno));
    KeepToOwner(descriptor);
    return descriptor;
}

void KeepBackupsToOwner(const std::string& directory, const std::string& base, const std::string& extension)
{
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    // On success the listing owns the folder descriptor and closes it at the end; folder stays
    // usable for openat until then.
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder), &::closedir);
    if (!listing) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!IsBackupName(entry->d_name, base, extension))
            continue;
        // A link with a backup's name fails to open and is passed over. A pipe opens without
        // waiting, and KeepToOwner then leaves it alone as not a regular file.
        const int file = ::openat(folder, entry->d_name, O_RDONLY | kUnfollowed);
        if (file < 0)
            continue;
        KeepToOwner(file);
        ::close(file);
    }
}

} } }
