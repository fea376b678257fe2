#pragma once

#include "Core/FileWriter.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace corvanti { namespace Core { namespace Logging {

// A file writer that moves its file to numbered backups (1 = newest) once it grows past
// a size: directory/base.ext, directory/base.1.ext, ... directory/base.<backups>.ext.
class RotatingFileWriter : public FileWriter
{
public:
    RotatingFileWriter(const boost::filesystem::path& directory, const char* base,
                       const char* extension, int maxSize, int backups);

    void VLog(int level, const char* name, const char* format, va_list args) override;

    boost::filesystem::path CurrentPath() const;
    boost::filesystem::path BackupPath(int number) const;
    // How many rotations took place (one per crossing of the maximum size).
    int Rotations() const { return m_rotations.load(); }

private:
    void SetFilename();
    // Rotates when the byte count has reached the limit; the check is repeated under the
    // exclusive lock, so threads that saw the same crossing rotate only once.
    void Rotate(bool atLeast);

    boost::filesystem::path m_directory;
    std::string m_base;
    std::string m_extension;
    int m_maxSize;
    int m_backups;
    std::atomic<int> m_rotations{0};
};

} } }
