/*
 * Reports byte totals and the rate since the previous report, which GetStatus works out against a
 * snapshot guarded by m_statusLock.
 */
#include "IO/Socket.h"

#include "Core/Tools.h"

#include <cstdio>

namespace corvanti { namespace IO {

Socket::Socket()
    : m_lastStatusTime(Core::Tools::Time())
{
}

Socket::~Socket() = default;

int64_t Socket::Now() const
{
    return Core::Tools::Time();
}

void Socket::StartStatusClock()
{
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_lastStatusTime = Now();
}

std::string Socket::GetDescription() const
{
    return m_description;
}

std::string Socket::RateText(uint64_t in, uint64_t out, uint64_t lastIn, uint64_t lastOut, int64_t elapsedMs)
{
    if (elapsedMs <= 0)
        return std::string();
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    // For example, 125000 bytes in 2000 ms are 62500 a second, and times 8 / 1000 that gives 500;
    // fractions are cut off.
    const int received = static_cast<int>(static_cast<double>(in - lastIn) / seconds * 8 / 1000);
    const int sent = static_cast<int>(static_cast<double>(out - lastOut) / seconds * 8 / 1000);
    char text[64];
    std::snprintf(text, sizeof(text), "%d/%d kbps", received, sent);
    return text;
}

std::string Socket::GetStatus(uint64_t& in, uint64_t& out, bool withRate)
{
    const int64_t now = Now();
    std::lock_guard<std::mutex> lock(m_statusLock);
    in = m_bytesRead;
    out = m_bytesWritten;
    // The snapshot stays as it was, so the next call still counts these bytes.
    if (now == m_lastStatusTime)
        return std::string();
    std::string text;
    if (withRate && (in != m_lastBytesRead || out != m_lastBytesWritten))
        text = RateText(in, out, m_lastBytesRead, m_lastBytesWritten, now - m_lastStatusTime);
    // Moves on even when no rate was asked for, so the next rate covers only the time since this
    // call.
    m_lastBytesRead = in;
    m_lastBytesWritten = out;
    m_lastStatusTime = now;
    return text;
}

} }
