/*
 * Turns log calls into a growing list of formatted entries that tests query by position. VLog
 * formats outside the lock, then appends the entry and wakes the waiters. Mark returns the current
 * length of the list, and Since, Count and WaitFor take such a number as the index to start from.
 * Entries are not removed, so a mark stays valid while other threads go on logging.
 */
#include "LogCapture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace corvanti { namespace testing {

LogCapture& LogCapture::Instance()
{
    static LogCapture* capture = [] {
        LogCapture* made = new LogCapture();  // writers live until the process ends
        Core::Logging::AddWriter(made, 0);
        Core::Logging::SetLevel(5, 0);
        return made;
    }();
    return *capture;
}

void LogCapture::VLog(int level, const char* name, const char* format, va_list args)
{
    // vsnprintf uses up the argument list it is given, so the measuring pass runs on a copy and
    // args is still fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The measured length leaves out the terminator: "abc" gives 3, and the second pass is told 4
    // so that its null lands on the string's own terminator. A negative result leaves the text
    // empty.
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0)
        vsnprintf(&text[0], text.size() + 1, format, args);
    if (std::getenv("CORVANTI_TEST_LOG"))
        std::fprintf(stderr, "[%d] %s: %s\n", level, name ? name : "", text.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(Entry{ level, name ? name : "", std::move(text) });
    m_added.notify_all();
}

size_t LogCapture::Mark() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

std::vector<LogCapture::Entry> LogCapture::Since(size_t mark) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (mark >= m_entries.size())
        return {};
    return std::vector<Entry>(m_entries.begin() + static_cast<std::ptrdiff_t>(mark), m_entries.end());
}

size_t LogCapture::Count(const std::string& part, size_t mark, bool inName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t count = 0;
    for (size_t i = mark; i < m_entries.size(); ++i) {
        const std::string& where = inName ? m_entries[i].name : m_entries[i].text;
        if (where.find(part) != std::string::npos)
            ++count;
    }
    return count;
}

bool LogCapture::WaitFor(const std::string& part, double seconds, size_t mark) const
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t next = mark;
    for (;;) {
        // next survives the wake-ups, so each entry is searched only once however often the wait
        // returns.
        for (; next < m_entries.size(); ++next)
            if (m_entries[next].text.find(part) != std::string::npos)
                return true;
        // An entry can be added between the deadline and the moment the lock is held again, hence
        // one last look before giving up.
        if (m_added.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; next < m_entries.size(); ++next)
                if (m_entries[next].text.find(part) != std::string::npos)
                    return true;
            return false;
        }
    }
}

} }
