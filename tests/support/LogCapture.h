#pragma once

#include "Core/Logging.h"

#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace corvanti { namespace testing {

// Keeps every log message of category 0 (all levels) in memory, so that a test can check or
// wait for what was logged. Writers stay registered for good, so there is one for the process:
// take Mark() before the action and look only at what came after it.
class LogCapture : public Core::Logging::Writer
{
public:
    struct Entry
    {
        int level;
        std::string name;
        std::string text;
    };

    // The process's capture, registered (and the level of category 0 raised to verbose) at
    // first use.
    static LogCapture& Instance();

    void VLog(int level, const char* name, const char* format, va_list args) override;

    size_t Mark() const;
    std::vector<Entry> Since(size_t mark) const;
    // Entries since mark whose text (or name, with inName) contains part.
    size_t Count(const std::string& part, size_t mark = 0, bool inName = false) const;
    bool Contains(const std::string& part, size_t mark = 0) const { return Count(part, mark) > 0; }
    // Waits up to seconds for an entry containing part; true when one came.
    bool WaitFor(const std::string& part, double seconds, size_t mark = 0) const;

private:
    LogCapture() = default;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    std::vector<Entry> m_entries;
};

} }
