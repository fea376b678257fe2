/*
 * Keeps the levels and writers of each category in one registry for the whole process, guarded by
 * a shared mutex. A Logger takes its name and level when it is made, but looks up the writers anew
 * for each message. A changed level therefore reaches only loggers made afterwards, while an added
 * writer gets messages from existing loggers too. The level methods filter by the stored level and
 * pass on to Dispatch, which calls the category's writers in turn.
 */
#include "Core/Logging.h"

#include "Core/RotatingFileWriter.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace corvanti { namespace Core { namespace Logging {

namespace {

struct Registry
{
    std::shared_mutex lock;
    std::map<int, int> levels;
    std::map<int, std::set<Writer*>> writers;
};

// Made on first use and never destroyed: loggers may run during static destruction.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// Removes prefix from the front of s at start when it is there and the text left from
// start has at least minLength characters.
void SkipPrefix(const std::string& s, size_t& start, const char* prefix, size_t minLength)
{
    const size_t length = std::strlen(prefix);
    // The callers pass the prefix's length plus two as minLength, so at least two characters
    // remain after a removal: "corvanti::ab" becomes "ab", but "corvanti::f" stays whole.
    if (start < s.size() && s.size() - start >= minLength && s.compare(start, length, prefix) == 0)
        start += length;
}

}

bool Initialized()
{
    Registry& registry = TheRegistry();
    std::shared_lock<std::shared_mutex> lock(registry.lock);
    return !registry.levels.empty() || !registry.writers.empty();
}

void SetLevel(int level, int category)
{
    Registry& registry = TheRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.lock);
    registry.levels[category] = level;
}

int GetLevel(int category)
{
    Registry& registry = TheRegistry();
    std::shared_lock<std::shared_mutex> lock(registry.lock);
    auto found = registry.levels.find(category);
    // A category without a level counts as 0, so its loggers drop even errors, except through Log.
    return found == registry.levels.end() ? 0 : found->second;
}

void AddWriter(Writer* writer, int category)
{
    if (!writer)
        return;
    Registry& registry = TheRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.lock);
    // The set keeps a writer added twice to one category from getting each message twice. The
    // registry holds the bare pointer and does not delete it.
    registry.writers[category].insert(writer);
}

Writer* CreateRotatingFileWriter(const boost::filesystem::path& directory, const char* base,
                                 const char* extension, int maxSize, int backups)
{
    // The new writer is not registered here; it gets messages only once it is passed to AddWriter.
    return new RotatingFileWriter(directory, base, extension, maxSize, backups);
}

// For "static int corvanti::Core::Foo::Bar(int)" the word "static " goes first, then everything up
// to the blank after "int", then the text from "(" on, and last the namespace, which leaves
// "Core::Foo::Bar". A null or empty signature gives an empty name.
std::string Logger::NameFromSignature(const char* prettySignature)
{
    if (!prettySignature || !*prettySignature)
        return std::string();
    const std::string s(prettySignature);
    const size_t blank = s.find(' ');
    const size_t paren = s.find('(');
    size_t start = 0;

    // A signature whose first "(" comes before its first blank has no return type.
    const bool noReturnType = paren != std::string::npos && (blank == std::string::npos || paren < blank);
    if (!noReturnType) {
        // The qualifiers must go before the search for the next blank, which would otherwise take
        // "static" or "const" for the return type.
        SkipPrefix(s, start, "static ", 9);
        SkipPrefix(s, start, "virtual ", 10);
        SkipPrefix(s, start, "const ", 8);
        const size_t returnTypeEnd = s.find(' ', start);
        if (returnTypeEnd != std::string::npos)
            start = returnTypeEnd + 1;
        // clang writes "char *f()" where g++ writes "char* f()".
        SkipPrefix(s, start, "*", 3);
        SkipPrefix(s, start, "&", 3);
    }

    std::string name;
    if (paren != std::string::npos) {
        // The limit of 127 characters applies before the prefixes below are removed, so the final
        // name can be shorter still.
        if (start < paren)
            name = s.substr(start, std::min<size_t>(paren - start, 127));
    } else if (start < s.size()) {
        name = s.substr(start);
    }

    size_t front = 0;
    SkipPrefix(name, front, "class ", 8);
    SkipPrefix(name, front, "struct ", 9);
    SkipPrefix(name, front, "corvanti::", 12);
    return name.substr(front);
}

Logger::Logger(const char* prettySignature, int category)
    : m_name(NameFromSignature(prettySignature))
    , m_category(category)
    , m_level(GetLevel(category))
{
}

void Logger::Dispatch(int level, const char* format, va_list args)
{
    Registry& registry = TheRegistry();
    // Held while the writers run, so a writer must not call SetLevel or AddWriter from its VLog:
    // they would wait for this very lock.
    std::shared_lock<std::shared_mutex> lock(registry.lock);
    auto found = registry.writers.find(m_category);
    if (found == registry.writers.end())
        return;
    for (Writer* writer : found->second) {
        va_list copy;
        // A writer uses up the argument list it is given, so each one needs its own copy.
        va_copy(copy, args);
        writer->VLog(level, m_name.c_str(), format, copy);
        va_end(copy);
    }
}

// A macro because va_start must stand in the variadic function itself, and because its return has
// to leave that function. At level 2 Error and Warning pass, while Info returns on 2 < 3 without
// touching the registry lock.
#define CORVANTI_LOG_AT(number)                  \
    if (m_level < (number))                      \
        return;                                  \
    va_list args;                                \
    va_start(args, format);                      \
    Dispatch((number), format, args);            \
    va_end(args)

void Logger::Error(const char* format, ...) { CORVANTI_LOG_AT(1); }
void Logger::Warning(const char* format, ...) { CORVANTI_LOG_AT(2); }
void Logger::Info(const char* format, ...) { CORVANTI_LOG_AT(3); }
void Logger::Debug(const char* format, ...) { CORVANTI_LOG_AT(4); }
void Logger::Verbose(const char* format, ...) { CORVANTI_LOG_AT(5); }

#undef CORVANTI_LOG_AT

void Logger::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The level is not compared here; it only goes along to the writers, so the message reaches
    // them even when the logger is off.
    Dispatch(level, format, args);
    va_end(args);
}

} } }
