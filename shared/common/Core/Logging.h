#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdarg>
#include <string>

namespace corvanti { namespace Core { namespace Logging {

// A sink for log messages. Writers stay registered and alive until the process ends.
class Writer
{
public:
    virtual ~Writer() = default;
    virtual void VLog(int level, const char* name, const char* format, va_list args) = 0;
};

bool Initialized();
void SetLevel(int level, int category);
int GetLevel(int category);
void AddWriter(Writer* writer, int category);
Writer* CreateRotatingFileWriter(const boost::filesystem::path& directory, const char* base,
                                 const char* extension, int maxSize, int backups);

// Made on the stack from the enclosing function's signature: Logger log(__PRETTY_FUNCTION__, 0).
// Levels: 1 error, 2 warning, 3 info, 4 debug, 5 verbose; 0 is off.
class Logger
{
public:
    Logger(const char* prettySignature, int category);

    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Verbose(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes whatever the logger's level.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const std::string& Name() const { return m_name; }
    int Level() const { return m_level; }

    // The name rules applied to a pretty signature (exposed for tests).
    static std::string NameFromSignature(const char* prettySignature);

private:
    void Dispatch(int level, const char* format, va_list args);

    std::string m_name;
    int m_category;
    int m_level;
};

} } }
