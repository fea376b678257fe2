#include "AgeRotatingFileSink.h"

#include <spdlog/pattern_formatter.h>

AgeRotatingFileSink::AgeRotatingFileSink(std::string filename, std::size_t maxSize, std::size_t maxFiles,
                                         std::chrono::seconds period, Clock clock)
    : m_filename(std::move(filename))
    , m_maxSize(maxSize)
    , m_maxFiles(maxFiles)
    , m_period(period)
    , m_clock(std::move(clock))
{
    m_inner = open(false);
}

std::unique_ptr<AgeRotatingFileSink::Inner> AgeRotatingFileSink::open(bool rollExisting)
{
    // spdlog's sink rolls only by size, and offers no call to roll now; made again with
    // "rotate on open", it rolls a file that is not empty. Every (re)opening, also its own
    // roll by size, restarts the age.
    spdlog::file_event_handlers events;
    events.after_open = [this](const spdlog::filename_t&, std::FILE*) { m_openedAt = m_clock(); };
    auto inner = std::make_unique<Inner>(m_filename, m_maxSize, m_maxFiles, rollExisting, events);
    inner->set_formatter(formatter_->clone());
    return inner;
}

void AgeRotatingFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    const auto now = m_clock();
    if (now < m_openedAt)
        m_openedAt = now; // the wall clock went back: the file is not older than now
    if (m_period.count() > 0 && now - m_openedAt >= m_period) {
        m_inner.reset();
        try {
            m_inner = open(true);
        } catch (const spdlog::spdlog_ex&) {
            // Try again one period later rather than at every line.
            m_openedAt = now;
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
