#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// spdlog's rotating file sink (by size and count) with rolling by age on top: before a line is
// written into a file begun the period ago or longer, the file is rolled. A file that is
// continued keeps its age (LogFileBeginning), so a program restarted daily still rolls it; a
// roll by size begins a new file. Files are made for the user alone (0600); a link, or anything
// but a regular file, where the current file belongs is neither followed nor written to.
class AgeRotatingFileSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // maxFiles counts the backups beside the current file; a period of zero or less never
    // rolls by age. Throws spdlog::spdlog_ex when the file cannot be opened.
    AgeRotatingFileSink(std::string filename, std::size_t maxSize, std::size_t maxFiles,
                        std::chrono::seconds period, Clock clock = &std::chrono::system_clock::now);

    std::string filename() const { return m_filename; }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    using Inner = spdlog::sinks::rotating_file_sink_st;
    std::unique_ptr<Inner> open(bool rollExisting);
    void opened(std::FILE* file);

    std::string m_filename;
    std::size_t m_maxSize;
    std::size_t m_maxFiles;
    std::chrono::seconds m_period;
    Clock m_clock;
    std::chrono::system_clock::time_point m_begunAt;
    std::unique_ptr<Inner> m_inner;
};
