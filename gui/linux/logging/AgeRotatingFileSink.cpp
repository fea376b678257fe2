#include "logging/AgeRotatingFileSink.h"

#include "logging/LogFileBeginning.h"

#include "Core/PrivateLogFiles.h"

#include <spdlog/common.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a sink whose file was refused drops its lines before it tries again.
constexpr std::chrono::minutes kRetryAfter{1};

} // namespace

AgeRotatingFileSink::AgeRotatingFileSink(std::string filename, std::size_t maxSize, std::size_t maxFiles,
                                         std::chrono::seconds period, Clock clock, Checked checked)
    : m_filename(std::move(filename))
    , m_maxSize(maxSize)
    , m_maxFiles(maxFiles)
    , m_period(period)
    , m_clock(std::move(clock))
    , m_checked(std::move(checked))
{
    const std::filesystem::path path(m_filename);
    m_stem = path.stem().string();
    m_extension = path.extension().string();
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    m_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        spdlog::throw_spdlog_ex("cannot open the folder " + folder, errno);
    // Rolls move the backups on without opening them.
    corvanti::Core::Logging::KeepBackupsToOwner(folder, m_stem, m_extension);
    try {
        openCurrent();
    } catch (...) {
        ::close(m_folder);
        throw;
    }
}

AgeRotatingFileSink::~AgeRotatingFileSink()
{
    closeCurrent();
    ::close(m_folder);
}

std::string AgeRotatingFileSink::fileName(std::size_t backup) const
{
    if (backup == 0)
        return m_stem + m_extension;
    return m_stem + "." + std::to_string(backup) + m_extension;
}

void AgeRotatingFileSink::openCurrent()
{
    std::string problem;
    // Read too: the first line of a continued file tells its age.
    const int file = corvanti::Core::Logging::OpenLiveLogFileAt(m_folder, fileName(0), O_RDWR | O_APPEND, problem);
    const auto now = m_clock();
    if (file < 0) {
        m_begunAt = now; // the next try
        spdlog::throw_spdlog_ex(m_filename + ": " + problem);
    }
    m_file = file;
    struct stat info;
    m_size = ::fstat(m_file, &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    const auto beginning = m_size > 0 ? LogFileBeginning(m_file) : std::nullopt;
    m_begunAt = beginning ? *beginning : now;
    if (m_checked)
        m_checked(m_filename);
}

void AgeRotatingFileSink::closeCurrent()
{
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

bool AgeRotatingFileSink::nameHoldsFile() const
{
    struct stat named, open;
    return ::fstatat(m_folder, fileName(0).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(m_file, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void AgeRotatingFileSink::roll()
{
    // The names move on; nothing but the new current file is opened. A link or a pipe found at
    // any of them is moved as it is.
    for (std::size_t backup = m_maxFiles; backup >= 2; --backup)
        ::renameat(m_folder, fileName(backup - 1).c_str(), m_folder, fileName(backup).c_str());
    const bool moved = m_maxFiles > 0 && ::renameat(m_folder, fileName(0).c_str(), m_folder, fileName(1).c_str()) == 0;
    if (!moved && nameHoldsFile()) {
        // Without backups, or when the file could not be moved, the open file begins anew.
        if (::ftruncate(m_file, 0) != 0)
            spdlog::throw_spdlog_ex("cannot empty " + m_filename, errno);
        m_size = 0;
        m_begunAt = m_clock();
        return;
    }
    // Also when the file was removed, or something else was put in its place.
    closeCurrent();
    openCurrent();
}

void AgeRotatingFileSink::write(const spdlog::memory_buf_t& line)
{
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(m_file, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            spdlog::throw_spdlog_ex("cannot write to " + m_filename, errno);
        data += written;
        left -= static_cast<std::size_t>(written);
        m_size += static_cast<std::size_t>(written);
    }
}

void AgeRotatingFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    const auto now = m_clock();
    if (now < m_begunAt)
        m_begunAt = now; // the wall clock went back: the file is not older than now
    if (m_file < 0) {
        if (now - m_begunAt < kRetryAfter)
            return;
        openCurrent();
    } else if (m_period.count() > 0 && now - m_begunAt >= m_period) {
        if (m_size > 0)
            roll();
        m_begunAt = now;
    }
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    if (m_size > 0 && m_size + line.size() > m_maxSize)
        roll();
    write(line);
}

void AgeRotatingFileSink::flush_()
{
    // Lines are written straight into the file.
}
