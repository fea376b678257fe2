#include "logging/AgeRotatingFileSink.h"

#include "logging/LogFileBeginning.h"

#include "Core/PrivateLogFiles.h"

#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AgeRotatingFileSink::AgeRotatingFileSink(std::string filename, std::size_t maxSize, std::size_t maxFiles,
                                         std::chrono::seconds period, Clock clock)
    : m_filename(std::move(filename))
    , m_maxSize(maxSize)
    , m_maxFiles(maxFiles)
    , m_period(period)
    , m_clock(std::move(clock))
{
    // Rolls move the backups on without opening them.
    const std::filesystem::path path(m_filename);
    corvanti::Core::Logging::KeepBackupsToOwner(path.parent_path().string(), path.stem().string(),
                                                path.extension().string());
    m_inner = open(false);
}

std::unique_ptr<AgeRotatingFileSink::Inner> AgeRotatingFileSink::open(bool rollExisting)
{
    // spdlog's sink rolls only by size, and offers no call to roll now; made again with
    // "rotate on open", it rolls a file that is not empty.
    spdlog::file_event_handlers events;
    events.before_open = [](const spdlog::filename_t& path) {
        // spdlog would make it by the umask, readable by everybody, and would follow a link. Its
        // folder is made as spdlog makes it.
        spdlog::details::os::create_dir(spdlog::details::os::dir_name(path));
        std::string problem;
        const int descriptor = corvanti::Core::Logging::OpenLiveLogFile(path, O_WRONLY | O_APPEND, problem);
        if (descriptor < 0)
            spdlog::throw_spdlog_ex(path + ": " + problem);
        ::close(descriptor);
    };
    events.after_open = [this](const spdlog::filename_t&, std::FILE* file) { opened(file); };
    auto inner = std::make_unique<Inner>(m_filename, m_maxSize, m_maxFiles, rollExisting, events);
    inner->set_formatter(formatter_->clone());
    return inner;
}

void AgeRotatingFileSink::opened(std::FILE* file)
{
    struct stat info;
    const bool continued = ::fstat(::fileno(file), &info) == 0 && info.st_size > 0;
    const auto beginning = continued ? LogFileBeginning(m_filename) : std::nullopt;
    m_begunAt = beginning ? *beginning : m_clock();
}

void AgeRotatingFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    const auto now = m_clock();
    if (now < m_begunAt)
        m_begunAt = now; // the wall clock went back: the file is not older than now
    if (m_period.count() > 0 && now - m_begunAt >= m_period) {
        m_inner.reset();
        try {
            m_inner = open(true);
        } catch (const spdlog::spdlog_ex&) {
            // Try again one period later rather than at every line.
            m_begunAt = now;
            throw;
        }
    }
    if (!m_inner)
        return;
    m_inner->log(message);
}

void AgeRotatingFileSink::set_formatter_(std::unique_ptr<spdlog::formatter> formatter)
{
    formatter_ = std::move(formatter);
    if (m_inner)
        m_inner->set_formatter(formatter_->clone());
}

void AgeRotatingFileSink::flush_()
{
    if (m_inner)
        m_inner->flush();
}
