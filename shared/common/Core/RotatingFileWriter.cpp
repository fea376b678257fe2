#include "Core/RotatingFileWriter.h"

#include "Core/PrivateLogFiles.h"

#include <boost/filesystem/operations.hpp>

#include <mutex>

#include <unistd.h>

namespace corvanti { namespace Core { namespace Logging {

namespace fs = boost::filesystem;

RotatingFileWriter::RotatingFileWriter(const fs::path& directory, const char* base,
                                       const char* extension, int maxSize, int backups)
    : m_directory(directory)
    , m_base(base ? base : "")
    , m_extension(extension ? extension : "")
    , m_maxSize(maxSize)
    , m_backups(backups)
{
    // Rotations move the backups on without opening them.
    KeepBackupsToOwner(m_directory.string(), m_base, m_extension);
    SetFilename();
    Rotate(true);
}

fs::path RotatingFileWriter::CurrentPath() const
{
    return m_directory / (m_base + m_extension);
}

fs::path RotatingFileWriter::BackupPath(int number) const
{
    return m_directory / (m_base + "." + std::to_string(number) + m_extension);
}

void RotatingFileWriter::SetFilename()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    OpenFileAndGetItsSize(CurrentPath());
}

void RotatingFileWriter::VLog(int level, const char* name, const char* format, va_list args)
{
    FileWriter::VLog(level, name, format, args);
    if (m_byteCount.load() > m_maxSize)
        Rotate(false);
}

void RotatingFileWriter::Rotate(bool atLeast)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // A writer without a file never rotates. Another thread may have rotated for the same
    // crossing while this one waited for the lock: then the count is small again.
    if (!m_file)
        return;
    const int64_t count = m_byteCount.load();
    if (atLeast ? count < m_maxSize : count <= m_maxSize)
        return;

    CloseFile();
    boost::system::error_code ignored;
    for (int i = m_backups; i >= 1; --i) {
        const fs::path target = BackupPath(i);
        const fs::path source = i == 1 ? CurrentPath() : BackupPath(i - 1);
        if (fs::exists(target, ignored))
            fs::remove(target, ignored);
        if (fs::exists(source, ignored))
            fs::rename(source, target, ignored);
    }
    OpenFileAndGetItsSize(CurrentPath());
    // Without backups, or when the move failed, the same file is open again: it begins anew.
    if (m_file && m_byteCount.load() > 0 && ::ftruncate(fileno(m_file), 0) == 0)
        m_byteCount = 0;
    ++m_rotations;
}

} } }
