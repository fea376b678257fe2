#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// A socket descriptor in the network and TLS signatures.
typedef int SOCKET;

namespace corvanti { namespace IO {

// A connected byte stream that counts what passes and carries a description (the peer text).
// Error values are errno constants or, for a failed TLS call, the TLS library's error code.
class Socket
{
public:
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    virtual ~Socket();

    // Bytes read (> 0), or 0 or less with *err set.
    virtual int Read(char* buffer, size_t n, int* err) = 0;
    // Bytes written (> 0), or 0 or less with *err set.
    virtual int Write(const char* buffer, size_t n, int* err) = 0;
    virtual bool IsOpen() = 0;
    // Ends the connection and wakes every thread waiting in Read or Write; the descriptor
    // itself stays reserved until Release, so that it cannot be reused under a late caller.
    virtual void Close() = 0;
    // 1 means TLS.
    virtual int GetType() = 0;
    // Frees the descriptor (after Close). Call it only once no other thread can reach the
    // socket; Read and Write fail afterwards. The destructor does it too.
    virtual void Release() = 0;

    // The monotonic millisecond (Core::Tools::MonotonicTime) by which a Write must end, 0 for
    // none, or kNoWait. Set by the one thread that writes, before it writes.
    void SetWriteDeadline(int64_t monotonicMs) { m_writeDeadline = monotonicMs; }
    // A Write that would have to wait for the peer returns at once with EAGAIN instead; the
    // connection stays usable, and the next Write must continue with the same bytes.
    static const int64_t kNoWait = -1;

    std::string GetDescription() const;
    // Fills the byte totals; with withRate, returns "%d/%d kbps" (received first) for the
    // time since the last call when anything moved, and moves the snapshot.
    std::string GetStatus(uint64_t& in, uint64_t& out, bool withRate);

    // The rate text for the given totals, snapshot and elapsed milliseconds.
    static std::string RateText(uint64_t in, uint64_t out, uint64_t lastIn, uint64_t lastOut,
                                int64_t elapsedMs);

protected:
    Socket();
    // Wall-clock milliseconds; a seam for the status tests.
    virtual int64_t Now() const;
    // Restarts the rate snapshot's clock at Now().
    void StartStatusClock();
    void CountRead(size_t n) { m_bytesRead += n; }
    void CountWritten(size_t n) { m_bytesWritten += n; }

    int64_t WriteDeadline() const { return m_writeDeadline; }

    std::atomic<uint64_t> m_bytesRead{0};
    std::atomic<uint64_t> m_bytesWritten{0};
    std::string m_description;

private:
    std::atomic<int64_t> m_writeDeadline{0};
    std::mutex m_statusLock;
    uint64_t m_lastBytesRead = 0;
    uint64_t m_lastBytesWritten = 0;
    int64_t m_lastStatusTime = 0;
};

} }
