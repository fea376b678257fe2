/*
 * Shared helpers for the logging tests: scratch folders, whole-file reading and writing, line
 * splitting, and a writer that stores messages in memory instead of a file. File tests let a
 * writer work inside a TempFolder and read the result back; logger tests register a CaptureWriter
 * and ask it what arrived. Its entries are guarded by one mutex, so threads may log while a test
 * looks.
 */
#pragma once

#include "Core/Logging.h"
#include "Core/Tools.h"
#include "Core/WorkLoop.h"

#include <boost/filesystem.hpp>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace corvanti { namespace testing {

// A folder below the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    // Each percent sign becomes a random hex digit, so tests running side by side get separate
    // folders.
    TempFolder()
        : m_path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvanti-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw, which a destructor must not do.
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_path, ignored);
    }
    const boost::filesystem::path& Path() const { return m_path; }

private:
    boost::filesystem::path m_path;
};

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const boost::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out << text;
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two. Blank lines in between
// are kept.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Keeps every message it is given (formatted), for checks on what was logged.
class CaptureWriter : public Core::Logging::Writer
{
public:
    struct Entry
    {
        int level;
        std::string name;
        std::string text;
        std::string thread;
        int iteration;
    };

    void VLog(int level, const char* name, const char* format, va_list args) override
    {
        // Messages longer than 4095 characters are cut. Formatting uses a local buffer and so
        // needs no lock.
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Thread name and iteration are taken here because VLog runs on the thread that logs.
        m_entries.push_back(Entry{level, name ? name : "", buffer, Core::Tools::GetThreadName(),
                                  Core::WorkLoop::GetCurrentWorkLoopIteration()});
    }

    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

    // Compares the whole message, not a part of it.
    bool Contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& entry : m_entries) {
            if (entry.text == text)
                return true;
        }
        return false;
    }

    // Gives the earliest match and leaves found untouched when there is none.
    bool Find(const std::string& text, Entry& found) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& entry : m_entries) {
            if (entry.text == text) {
                found = entry;
                return true;
            }
        }
        return false;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} }
