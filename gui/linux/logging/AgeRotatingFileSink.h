#pragma once

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

// A log file rolled by size and count as spdlog's rotating file sink rolls it ("<name>.<n><ext>",
// 1 the newest), and by age on top: before a line is written into a file begun the period ago or
// longer, the file is rolled. A file that is continued keeps its age (LogFileBeginning), so a
// program restarted daily still rolls it; a roll by size begins a new file. Files are made for the
// user alone (0600). Lines go only through the descriptor that passed the checks: a link, or
// anything but a regular file, where the current file belongs is neither followed nor written
// to, nor waited on, also when it is put there later; each new file of a roll is opened with the
// same checks, relative to the folder opened at the start.
class AgeRotatingFileSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Told the path of each file that has passed its checks, before anything is written into it.
    using Checked = std::function<void(const std::string& path)>;

    // maxFiles counts the backups beside the current file; a period of zero or less never
    // rolls by age. The folder must exist. Throws spdlog::spdlog_ex when the file cannot be opened.
    AgeRotatingFileSink(std::string filename, std::size_t maxSize, std::size_t maxFiles,
                        std::chrono::seconds period, Clock clock = &std::chrono::system_clock::now,
                        Checked checked = {});
    ~AgeRotatingFileSink() override;
    AgeRotatingFileSink(const AgeRotatingFileSink&) = delete;
    AgeRotatingFileSink& operator=(const AgeRotatingFileSink&) = delete;

    std::string filename() const { return m_filename; }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    std::string fileName(std::size_t backup) const;
    // Both throw spdlog::spdlog_ex and leave the sink without a file when the new one is refused.
    void openCurrent();
    void roll();
    void closeCurrent();
    // Whether the current file's name still holds the open file, not removed nor replaced.
    bool nameHoldsFile() const;
    void write(const spdlog::memory_buf_t& line);

    std::string m_filename;
    std::string m_stem;
    std::string m_extension;
    std::size_t m_maxSize;
    std::size_t m_maxFiles;
    std::chrono::seconds m_period;
    Clock m_clock;
    Checked m_checked;
    int m_folder = -1;
    int m_file = -1;
    std::size_t m_size = 0;
    std::chrono::system_clock::time_point m_begunAt;
};
