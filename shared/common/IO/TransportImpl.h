#pragma once

#include "IO/Transport.h"

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanti { namespace Core { class WorkLoop; } }

namespace corvanti { namespace IO {

// The transport over one socket, with a receive loop and a send loop of one thread each.
// Every queued operation holds a strong reference, so the transport lives until its last
// accepted operation has run. The descriptor is freed only once both loops have finished.
class TransportImpl : public Transport, public std::enable_shared_from_this<TransportImpl>
{
public:
    explicit TransportImpl(const std::shared_ptr<Socket>& socket);
    ~TransportImpl() override;

    // Starts both loops (one thread each).
    void Launch();
    void Terminate();

    void Shutdown() override;
    std::string GetDescription() override;
    int GetType() override;
    bool IsOpen() override;
    void GetStatistics(uint64_t& in, uint64_t& out) override;
    void SetDirection(Direction direction) override;
    Direction GetDirection() override;
    void SetSendTimeout(long ms) override;
    int Send(const char* p, size_t n) override;
    int Send(const char* p, size_t n, int& err) override;
    bool Send(const char* p, size_t n, OnSent onSent) override;
    bool SendWithoutWaiting(const char* p, size_t n, OnSent onSent) override;
    bool SendIfIdle(const char* p, size_t n, int& err, size_t& sent) override;
    bool Recv(size_t max, OnRecv onRecv) override;
    bool RecvExact(size_t n, OnRecv onRecv) override;
    bool RecvUntil(char delimiter, OnRecv onRecv) override;
    bool RecvUntilChars(std::string terminator, OnRecv onRecv) override;

    // The most a delimited receive reads before it gives up.
    static const size_t kMaxDelimitedLength = 1048576;

private:
    typedef std::function<void(TransportImpl&)> Job;

    // Queues job on loop with a strong reference; false when dead or not queued.
    bool Post(const boost::shared_ptr<Core::WorkLoop>& loop, Job job);
    // The loop of this transport whose operation runs on the calling thread, if any.
    Core::WorkLoop* CurrentLoop() const;

    // The rest of a frame that a writer left when the socket was full.
    struct Unfinished
    {
        std::vector<char> rest;
        size_t done = 0;  // bytes of the frame already written
        int err = 0;
        int64_t deadline = 0;
        OnSent onSent;
    };

    // The monotonic deadline of a send that begins now (0: none).
    int64_t SendDeadline() const;
    // Writes with deadline (0: none; Socket::kNoWait: EAGAIN instead of waiting).
    size_t DoSend(const char* p, size_t n, int& err, int64_t deadline);
    // DoSend under the write lock: one writer at a time, whichever thread it is on. An
    // unfinished frame goes out first (and is reported first).
    size_t WriteLocked(const char* p, size_t n, int& err, int64_t deadline);
    // With the write lock held: writes the unfinished frame, if any, and hands it over.
    std::unique_ptr<Unfinished> WriteUnfinished();
    // Without the write lock: counts the frame out of the queue and reports it.
    void CompleteUnfinished(std::unique_ptr<Unfinished> frame);
    // A caller may write on its own thread when nothing is queued or being written; frames
    // still go out whole and in the order they were accepted.
    bool BeginDirectSend();
    // queued: sends that the direct writer leaves queued behind it.
    void EndDirectSend(int queued = 0);
    void QueueSend(int change);
    // Frees the descriptor once no caller writes on its own thread any more.
    void ReleaseSocket();
    void DoRecv(size_t max, const OnRecv& onRecv);
    void DoRecvExact(size_t n, const OnRecv& onRecv);
    void DoRecvUntil(const std::string& terminator, const OnRecv& onRecv);
    // Grows the receive buffer to hold size bytes; false (logged) when it cannot.
    bool Reserve(size_t size);
    // Grows the receive buffer towards size as bytes arrive: to twice what it holds when that
    // is less, so a length announced by the peer costs memory only once its bytes come.
    bool ReserveFor(size_t got, size_t size);
    const char* Data() const;

    std::atomic<bool> m_dead{false};
    std::shared_ptr<Socket> m_socket;
    std::atomic<int> m_direction{0};
    boost::shared_ptr<Core::WorkLoop> m_recvLoop;
    boost::shared_ptr<Core::WorkLoop> m_sendLoop;
    std::thread::id m_recvThread; // set once by Launch
    std::thread::id m_sendThread;
    std::vector<char> m_buffer; // receive thread only
    std::atomic<long> m_sendTimeoutMs{0};

    std::mutex m_sendStateLock; // guards the two below and the setting of m_dead
    std::condition_variable m_directIdle;
    int m_queuedSends = 0;
    bool m_directSend = false;
    std::mutex m_writeLock;     // held by whoever writes, taken after the state lock
    std::unique_ptr<Unfinished> m_unfinished;  // guarded by the write lock; counts as queued

    std::atomic<bool> m_terminating{false};
    std::mutex m_terminateLock;
    std::condition_variable m_terminatedSignal;
    bool m_terminated = false;
};

} }
