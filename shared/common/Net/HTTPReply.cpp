#include "Net/HTTPReply.h"

#include <cstddef>

namespace corvanti { namespace Net {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated word of line from pos on.
std::string NextWord(const std::string& line, size_t& pos)
{
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos]))
        ++pos;
    return line.substr(start, pos - start);
}

// Leading decimal digits of word; false without a digit or past limit.
bool ReadNumber(const std::string& word, uint64_t limit, uint64_t& value, bool wholeWord)
{
    value = 0;
    size_t i = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        uint64_t digit = static_cast<uint64_t>(word[i] - '0');
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return i > 0 && (!wholeWord || i == word.size());
}

}

HTTPReply::Result HTTPReply::Parse(const std::string& header)
{
    m_version.clear();
    m_status = 0;
    m_contentLength = 0;

    size_t lineEnd = header.find('\n');
    std::string statusLine = header.substr(0, lineEnd);
    size_t pos = 0;
    m_version = NextWord(statusLine, pos);
    uint64_t status = 0;
    if (!ReadNumber(NextWord(statusLine, pos), 0xFFFFFFFFu, status, false) || m_version.compare(0, 5, "HTTP/") != 0)
        return BadVersion;
    m_status = static_cast<unsigned int>(status);

    // Header lines up to the first empty one; the name is matched whole and case-sensitively.
    bool haveLength = false;
    uint64_t length = 0;
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 1;
        lineEnd = header.find('\n', start);
        std::string line = header.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        if (line.empty() || line == "\r")
            break;
        size_t at = 0;
        if (NextWord(line, at) != "Content-Length:")
            continue;
        // A later line replaces an earlier one; a value that is not a plain number is none.
        haveLength = ReadNumber(NextWord(line, at), UINT64_MAX, length, true);
        if (!haveLength)
            length = 0;
    }
    if (!haveLength || length == 0)
        return NoContentLength;
    m_contentLength = length;
    if (length > kMaxContentLength)
        return TooLarge;
    return Ok;
}

} }
