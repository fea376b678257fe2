#pragma once

#include "Core/Logging.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <shared_mutex>

namespace corvanti { namespace Core { namespace Logging {

// Appends one formatted line per message to a file. Lines are written under the shared
// lock, each with one stream call, so threads write at the same time without tearing lines.
// A link, or anything but a regular file, at the file's path is not opened: lines are then dropped,
// which is said once on the standard error stream.
class FileWriter : public Writer
{
public:
    // The longest line, line end included.
    static constexpr int kMaxLineLength = 16382;

    FileWriter();
    ~FileWriter() override;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void VLog(int level, const char* name, const char* format, va_list args) override;

    // Size of the file when it was opened plus every line written since.
    int64_t ByteCount() const { return m_byteCount.load(); }
    bool IsOpen() const;

    // Formats one line (header, message, line end) into buffer, which holds at least
    // kMaxLineLength + 2 bytes; returns its length.
    static int FormatLine(char* buffer, int level, const char* threadName, uint8_t iteration,
                          const char* name, const char* format, va_list args);

protected:
    // Both expect the exclusive lock to be held.
    void OpenFileAndGetItsSize(const boost::filesystem::path& path);
    void CloseFile();

    mutable std::shared_mutex m_lock;
    FILE* m_file = nullptr;
    std::atomic<int64_t> m_byteCount{0};
};

} } }
