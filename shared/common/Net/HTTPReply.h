#pragma once

#include <cstdint>
#include <string>

namespace corvanti { namespace Net {

// The header of a web reply: its status line and its Content-Length.
class HTTPReply
{
public:
    enum Result {
        Ok,
        BadVersion,      // the status line is not "HTTP/... <number>"
        NoContentLength, // missing, not a number, or 0
        TooLarge,        // more than kMaxContentLength
    };
    // No answer of the web service comes near this; a larger one is refused unread.
    static constexpr uint64_t kMaxContentLength = 16 * 1024 * 1024;

    // Reads the header text (up to and including its blank line). version is the status
    // line's first word, also on failure.
    Result Parse(const std::string& header);

    const std::string& Version() const { return m_version; }
    unsigned int Status() const { return m_status; }
    uint64_t ContentLength() const { return m_contentLength; }

private:
    std::string m_version;
    unsigned int m_status = 0;
    uint64_t m_contentLength = 0;
};

} }
