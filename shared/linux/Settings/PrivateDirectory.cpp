/*
 * Walks from base down to path one folder at a time, making what is missing and checking the owner
 * of what exists. Examine only classifies an entry; PreparePrivateDirectory acts on the verdict
 * and stops at the first entry that cannot be used. Base itself is neither checked nor made.
 */
#include "Settings/PrivateDirectory.h"

#include "Core/Logging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanti { namespace Settings {

namespace {

// Empty parts are skipped, so "/.local//share/" gives ".local" and "share".
std::vector<std::string> Components(const std::string& relative)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= relative.size()) {
        std::string::size_type slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        if (slash > start)
            parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Examine's verdict on one path; owner is set only together with Foreign.
enum class Found { Missing, Mine, Foreign, NotDirectory, Error };

// A symbolic link counts by both its own owner and its target's.
Found Examine(const std::string& path, bool last, uid_t me, int& error, uid_t& owner)
{
    struct stat link;
    // lstat sees the link itself, so a link that leads nowhere is not taken for a missing entry
    // that mkdir could fill.
    if (::lstat(path.c_str(), &link) != 0) {
        error = errno;
        return errno == ENOENT ? Found::Missing : Found::Error;
    }
    struct stat target = link;
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0) {
        error = errno;
        return Found::NotDirectory;
    }
    if (!S_ISDIR(target.st_mode))
        return Found::NotDirectory;
    for (uid_t uid : {link.st_uid, target.st_uid}) {
        // For user 1000, a ".local" owned by root passes on the way down, but the last folder must
        // belong to user 1000, and so must a link in its place.
        bool allowed = uid == me || (!last && uid == 0);
        if (!allowed) {
            owner = uid;
            return Found::Foreign;
        }
    }
    return Found::Mine;
}

} // namespace

DirectoryState PreparePrivateDirectory(const std::string& base, const std::string& path)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    std::string root = base;
    // "/home/ann/" and "/home/ann" now act alike. A base of "/" becomes empty and so leads every
    // absolute path.
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    // The second test keeps "/home/ann2/x" from passing as below "/home/ann": the character after
    // the common text is "2", not "/".
    if (path.compare(0, root.size(), root) != 0 || (path.size() > root.size() && path[root.size()] != '/')) {
        std::fprintf(stderr, "platform: %s does not lie below %s\n", path.c_str(), base.c_str());
        log.Error("%s does not lie below %s", path.c_str(), base.c_str());
        return DirectoryState::Failed;
    }
    std::vector<std::string> parts = Components(path.substr(root.size()));
    // The effective user is the one who owns the folders that mkdir makes here.
    const uid_t me = ::geteuid();
    std::string current = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        current += "/" + parts[i];
        const bool last = i + 1 == parts.size();
        int error = 0;
        uid_t owner = 0;
        Found found = Examine(current, last, me, error, owner);
        if (found == Found::Missing) {
            if (::mkdir(current.c_str(), 0700) == 0) {
                // mkdir honours the umask; the directory must stay usable by its owner alone.
                ::chmod(current.c_str(), 0700);
                // A folder made just now belongs to this user, so it needs no look by Examine.
                continue;
            }
            error = errno;
            // Somebody else may have made it meanwhile: judge what is there now.
            found = error == EEXIST ? Examine(current, last, me, error, owner) : Found::Error;
        }
        switch (found) {
        case Found::Missing:
        case Found::Mine:
            break;
        case Found::Foreign:
            std::fprintf(stderr, "platform: %s belongs to user %u, not to user %u; not used\n", current.c_str(),
                         static_cast<unsigned>(owner), static_cast<unsigned>(me));
            log.Error("%s belongs to user %u, not to user %u; not used", current.c_str(),
                      static_cast<unsigned>(owner), static_cast<unsigned>(me));
            return DirectoryState::Foreign;
        case Found::NotDirectory:
            std::fprintf(stderr, "platform: %s is not a directory\n", current.c_str());
            log.Error("%s is not a directory", current.c_str());
            return DirectoryState::Failed;
        case Found::Error:
            std::fprintf(stderr, "platform: cannot create %s: %s\n", current.c_str(), std::strerror(error));
            log.Error("cannot create %s: %s", current.c_str(), std::strerror(error));
            return DirectoryState::Failed;
        }
    }
    // Also reached at once when path equals base, as there are no parts to walk then.
    return DirectoryState::Ready;
}

} }
