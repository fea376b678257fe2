#pragma once

#include <cstddef>
#include <string>

// Whole-file reading and writing of one small text file. Failures are reported by the result
// (and, when asked for, the errno value); nothing is logged here.
class CConfigFile
{
public:
    // Larger files are refused: a settings file is a few hundred bytes.
    static constexpr size_t MaxSize = 1024 * 1024;

    explicit CConfigFile(const std::string& path);

    // The whole file into text; text is untouched on failure. A file that yields fewer bytes
    // than its size is a failure, never a part of the content.
    bool ReadFile(std::string* text, int* error = nullptr) const;

    // Replaces the file's content. The text goes to a new file in the same folder, is flushed
    // to the disk and then renamed over the old one, so that a failed or interrupted write
    // leaves the old content in place.
    bool WriteFile(const std::string& text, int* error = nullptr) const;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
