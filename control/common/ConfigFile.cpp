/*
 * Reads a small file whole and replaces it whole, through POSIX calls. Reading checks the type and
 * size on the open descriptor, so the file examined is the one read, and hands the text over only
 * when it is complete. Writing fills a temporary file beside the target and renames it into place;
 * a failure on the way removes the temporary file again. Error codes are saved before cleanup
 * calls can change errno.
 */
#include "ConfigFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns false so that a caller can store the code and leave in one statement; a null error is
// allowed.
bool Fail(int* error, int code)
{
    if (error)
        *error = code;
    return false;
}

int CloseKeepingErrno(int fd)
{
    const int saved = errno;
    const int result = ::close(fd);
    errno = saved;
    return result;
}

std::string FolderOf(const std::string& path)
{
    // "a.conf" gives ".", "/a.conf" gives "/" and "/x/a.conf" gives "/x".
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}

CConfigFile::CConfigFile(const std::string& path)
    : m_path(path)
{
}

bool CConfigFile::ReadFile(std::string* text, int* error) const
{
    if (!text)
        return Fail(error, EINVAL);

    // Not blocking: a FIFO put in the file's place must not hang the caller.
    int fd;
    do {
        fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(error, errno);

    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return Fail(error, code);
    }
    if (!S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return Fail(error, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    if (static_cast<unsigned long long>(info.st_size) > MaxSize) {
        ::close(fd);
        return Fail(error, EFBIG);
    }

    const size_t size = static_cast<size_t>(info.st_size);
    std::string content(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, &content[done], size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return Fail(error, code);
        }
        // The file shrank after fstat; done stays below size and the check after the loop reports
        // EIO.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != size)
        return Fail(error, EIO);

    text->swap(content);
    if (error)
        *error = 0;
    return true;
}

bool CConfigFile::WriteFile(const std::string& text, int* error) const
{
    if (m_path.empty())
        return Fail(error, ENOENT);

    std::vector<char> temporary(m_path.begin(), m_path.end());
    const char suffix[] = ".XXXXXX";
    // sizeof counts the terminating zero, which mkostemp needs; it replaces the X characters in
    // this buffer, which then holds the real name for rename and unlink.
    temporary.insert(temporary.end(), suffix, suffix + sizeof(suffix));

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(error, errno);

    // The new file keeps the permissions of the one it replaces.
    struct stat old;
    // Without an old regular file the owner-only mode given by mkostemp stays.
    if (::stat(m_path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);

    int code = 0;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is taken as a full disk rather than retried
            // forever.
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the name on a file whose data never
    // reached the disk.
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (code != 0) {
        CloseKeepingErrno(fd);
        ::unlink(temporary.data());
        return Fail(error, code);
    }
    if (::close(fd) != 0) {
        code = errno;
        ::unlink(temporary.data());
        return Fail(error, code);
    }
    if (::rename(temporary.data(), m_path.c_str()) != 0) {
        code = errno;
        ::unlink(temporary.data());
        return Fail(error, code);
    }

    // Make the rename itself durable; the content is already safe either way.
    const int folder = ::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (error)
        *error = 0;
    return true;
}
