/*
 * Runs one socket with two single-threaded loops, and lets a caller write on its own thread while
 * the send side is idle. Receives are posted to the receive loop and share one buffer. Sends go
 * either through BeginDirectSend and EndDirectSend or through the send loop, counted in
 * m_queuedSends, and m_writeLock admits one writer at a time. A frame cut short by a full socket
 * waits in m_unfinished and goes out before the next one. Termination sets m_dead, closes the
 * socket to wake blocked threads, ends the loops and then releases the descriptor.
 */
#include "IO/TransportImpl.h"

#include "Core/Logging.h"
#include "Core/Tools.h"
#include "Core/WorkLoop.h"
#include "IO/LoopReaper.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace corvanti { namespace IO {

namespace {

const char kEmpty[1] = {0};

}

TransportImpl::TransportImpl(const std::shared_ptr<Socket>& socket)
    : m_socket(socket)
    , m_recvLoop(Core::WorkLoop::Create(("recv:" + socket->GetDescription()).c_str()))
    , m_sendLoop(Core::WorkLoop::Create(("send:" + socket->GetDescription()).c_str()))
{
}

TransportImpl::~TransportImpl()
{
    Terminate();
    m_socket->Release();
    // Destroyed by the last operation of one of our loops: that loop's worker cannot join
    // itself, so someone else will.
    if (Core::WorkLoop* own = CurrentLoop())
        LoopReaper::Add(own == m_recvLoop.get() ? m_recvLoop : m_sendLoop);
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug(": destroy.");
}

// Must finish before the transport is shared: CurrentLoop reads the two thread ids without a lock.
// Each PerformSync waits for its worker, so both are set on return.
void TransportImpl::Launch()
{
    // Join the workers that earlier transports could not join themselves.
    LoopReaper::Reap();
    m_recvLoop->Launch(1);
    m_sendLoop->Launch(1);
    // Learn the two threads' ids once, before anyone else can reach this transport.
    m_recvLoop->PerformSync([this] { m_recvThread = std::this_thread::get_id(); });
    m_sendLoop->PerformSync([this] { m_sendThread = std::this_thread::get_id(); });
}

Core::WorkLoop* TransportImpl::CurrentLoop() const
{
    const std::thread::id self = std::this_thread::get_id();
    if (self == m_recvThread)
        return m_recvLoop.get();
    if (self == m_sendThread)
        return m_sendLoop.get();
    return nullptr;
}

bool TransportImpl::Post(const boost::shared_ptr<Core::WorkLoop>& loop, Job job)
{
    if (m_dead) {
        Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Warning("We're dead.");
        return false;
    }
    // The captured reference keeps the transport, and with it the buffer and the loops, alive
    // until the job is gone.
    std::shared_ptr<TransportImpl> self = shared_from_this();
    return loop->Perform([self, job]() { job(*self); });
}

void TransportImpl::Terminate()
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    {
        // Set under the state lock, so that BeginDirectSend either sees it and refuses or has
        // already set m_directSend, for which ReleaseSocket waits.
        std::lock_guard<std::mutex> lock(m_sendStateLock);
        m_dead = true;
    }
    Core::WorkLoop* own = CurrentLoop();
    if (m_terminating.exchange(true)) {
        // Someone else stopped or is stopping the loops. Off our own threads, wait for that
        // and then join what a shut-down from one of our threads had to leave running, so
        // that no callback runs after this returns.
        if (!own) {
            {
                std::unique_lock<std::mutex> lock(m_terminateLock);
                m_terminatedSignal.wait(lock, [this] { return m_terminated; });
            }
            m_recvLoop->Terminate(false);
            m_sendLoop->Terminate(false);
            ReleaseSocket();
        }
        // On one of our own threads waiting could hang, since the first caller may be joining this
        // very thread.
        return;
    }

    const std::string description = m_socket->GetDescription();
    if (m_socket->IsOpen())
        log.Debug("Closing '%s' socket...", description.c_str());
    // Shutting the connection down wakes a receive or send waiting in the socket, so the
    // loops can finish; the descriptor itself is freed once they have.
    m_socket->Close();

    if (m_recvLoop->IsActive() || m_sendLoop->IsActive()) {
        log.Debug("Terminating '%s' workloops...", description.c_str());
        if (!own) {
            m_recvLoop->Terminate(false);
            m_sendLoop->Terminate(false);
            ReleaseSocket();
        } else {
            // On one of our own threads: stop the other loop first (joined), then let our
            // loop free the descriptor as its very last operation.
            boost::shared_ptr<Core::WorkLoop> ownLoop = own == m_recvLoop.get() ? m_recvLoop : m_sendLoop;
            boost::shared_ptr<Core::WorkLoop> otherLoop = own == m_recvLoop.get() ? m_sendLoop : m_recvLoop;
            otherLoop->Terminate(false);
            // Empty while the destructor runs, as no strong reference is left; the destructor then
            // releases the socket itself. Otherwise Perform is called directly, because Post
            // refuses everything once m_dead is set.
            std::shared_ptr<TransportImpl> self = weak_from_this().lock();
            if (self)
                ownLoop->Perform([self]() { self->ReleaseSocket(); });
            ownLoop->Terminate(false);
        }
        log.Debug("Workloops '%s' terminated.", description.c_str());
    } else if (!own) {
        ReleaseSocket();
    }

    // When the first caller was on one of our own threads, its loop may still be finishing here,
    // which is why the woken waiters end both loops again.
    std::lock_guard<std::mutex> lock(m_terminateLock);
    m_terminated = true;
    m_terminatedSignal.notify_all();
}

void TransportImpl::ReleaseSocket()
{
    // A caller may still be writing on its own thread: the socket is closed by now, so its
    // write ends at once.
    {
        // m_dead is already set, so BeginDirectSend admits nobody new and the wait ends with the
        // present writer.
        std::unique_lock<std::mutex> lock(m_sendStateLock);
        m_directIdle.wait(lock, [this] { return !m_directSend; });
    }
    m_socket->Release();
}

// Claims the send side without waiting for queued work. After true the calling thread holds
// m_writeLock and must call EndDirectSend, or every later send blocks.
bool TransportImpl::BeginDirectSend()
{
    std::lock_guard<std::mutex> lock(m_sendStateLock);
    if (m_dead || m_directSend || m_queuedSends != 0)
        return false;
    m_directSend = true;
    // Taken before anyone else can queue behind this frame, so it goes out first.
    m_writeLock.lock();
    return true;
}

void TransportImpl::EndDirectSend(int queued)
{
    // Given up before the state lock is taken, as the lock order is state first, then write. The
    // send thread may now finish an unfinished frame and count it down before the +1 below. The
    // count is then -1 for a moment, but m_directSend is still set, so nobody takes the send side
    // for idle.
    m_writeLock.unlock();
    {
        // Both fields change under one lock, so no thread can see the send side idle before the
        // unfinished frame is counted.
        std::lock_guard<std::mutex> lock(m_sendStateLock);
        m_directSend = false;
        m_queuedSends += queued;
    }
    m_directIdle.notify_all();
}

void TransportImpl::QueueSend(int change)
{
    std::lock_guard<std::mutex> lock(m_sendStateLock);
    m_queuedSends += change;
}

size_t TransportImpl::WriteLocked(const char* p, size_t n, int& err, int64_t deadline)
{
    std::unique_ptr<Unfinished> earlier;
    size_t sent = 0;
    {
        std::lock_guard<std::mutex> lock(m_writeLock);
        // The earlier frame is written with its own deadline and error, so its failure reaches its
        // own callback and not err here.
        earlier = WriteUnfinished();
        sent = DoSend(p, n, err, deadline);
    }
    // Called after the lock is released, because the callback may send again on this thread and a
    // std::mutex cannot be locked twice by one thread.
    CompleteUnfinished(std::move(earlier));
    return sent;
}

std::unique_ptr<TransportImpl::Unfinished> TransportImpl::WriteUnfinished()
{
    // Moving the pointer out leaves m_unfinished null, so the frame is written and reported once.
    std::unique_ptr<Unfinished> frame = std::move(m_unfinished);
    // If 600 of 1000 bytes went out at once, done is 600 and rest holds 400. A full write makes
    // done 1000; a failure after 100 more makes it 700.
    if (frame)
        frame->done += DoSend(frame->rest.data(), frame->rest.size(), frame->err, frame->deadline);
    return frame;
}

void TransportImpl::CompleteUnfinished(std::unique_ptr<Unfinished> frame)
{
    if (!frame)
        return;
    // Counted down before the callback, so that a slow callback does not keep other threads from
    // writing directly.
    QueueSend(-1);
    if (frame->onSent)
        frame->onSent(frame->done, frame->err);
}

// Taken when a send is made, so time in the queue counts: with a limit of 5000 and the clock at
// 20000, the write must end by 25000 even if it starts at 24000.
int64_t TransportImpl::SendDeadline() const
{
    const long timeoutMs = m_sendTimeoutMs;
    return timeoutMs > 0 ? Core::Tools::MonotonicTime() + timeoutMs : 0;
}

void TransportImpl::Shutdown()
{
    Terminate();
}

std::string TransportImpl::GetDescription()
{
    return m_socket->GetDescription();
}

int TransportImpl::GetType()
{
    return m_socket->GetType();
}

bool TransportImpl::IsOpen()
{
    return m_socket->IsOpen();
}

void TransportImpl::GetStatistics(uint64_t& in, uint64_t& out)
{
    m_socket->GetStatus(in, out, true);
}

void TransportImpl::SetDirection(Direction direction)
{
    m_direction = direction;
}

// Until SetDirection is called this returns 0, which is neither Incoming nor Outgoing.
Transport::Direction TransportImpl::GetDirection()
{
    return static_cast<Direction>(m_direction.load());
}

// Applies to sends made from now on; queued ones keep the deadline they were given.
void TransportImpl::SetSendTimeout(long ms)
{
    m_sendTimeoutMs = ms > 0 ? ms : 0;
}

int TransportImpl::Send(const char* p, size_t n)
{
    int err = 0;
    return Send(p, n, err);
}

// A write that fails midway returns the bytes that went out, possibly 0, with err set. When the
// transport is dead or the operation was dropped, the result is -1 and err is left as it was.
int TransportImpl::Send(const char* p, size_t n, int& err)
{
    if (m_dead) {
        Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Warning("We're dead.");
        return -1;
    }
    // Already on the send thread (a send callback): waiting for the loop would wait forever.
    const int64_t deadline = SendDeadline();
    if (CurrentLoop() == m_sendLoop.get())
        return static_cast<int>(WriteLocked(p, n, err, deadline));
    // Nothing queued or being written: the caller writes itself, sparing two thread hand-offs.
    if (BeginDirectSend()) {
        const size_t sent = DoSend(p, n, err, deadline);
        EndDirectSend();
        return static_cast<int>(sent);
    }

    // The loop's synchronous call returns only once the operation has run or been dropped,
    // so the operation may use this frame.
    long result = -1;
    std::shared_ptr<TransportImpl> self = shared_from_this();
    QueueSend(+1);
    m_sendLoop->PerformSync(
        [self, p, n, deadline, &err, &result]() { result = static_cast<long>(self->WriteLocked(p, n, err, deadline)); });
    // Done by the caller and not by the operation, so that a dropped operation is counted down
    // too.
    QueueSend(-1);
    return static_cast<int>(result);
}

bool TransportImpl::SendIfIdle(const char* p, size_t n, int& err, size_t& sent)
{
    // BeginDirectSend is tested last, because its success takes the write lock, which only
    // EndDirectSend gives back.
    if (m_dead || CurrentLoop() == m_sendLoop.get() || !BeginDirectSend())
        return false;
    sent = DoSend(p, n, err, SendDeadline());
    EndDirectSend();
    return true;
}

bool TransportImpl::SendWithoutWaiting(const char* p, size_t n, OnSent onSent)
{
    if (m_dead || CurrentLoop() == m_sendLoop.get() || !BeginDirectSend())
        return Send(p, n, std::move(onSent));
    const int64_t deadline = SendDeadline();
    int err = 0;
    const size_t sent = DoSend(p, n, err, Socket::kNoWait);
    // Any result but EAGAIN, success or failure, ends the send here, and onSent learns it before
    // the return.
    if (err != EAGAIN) {
        EndDirectSend();
        if (onSent)
            onSent(sent, err);
        return true;
    }
    // The socket is full. Whoever writes next (the send thread at the latest) finishes this
    // frame first, so it stays whole and ahead of later ones.
    std::unique_ptr<Unfinished> frame(new Unfinished);
    frame->rest.assign(p + sent, p + n);
    frame->done = sent;
    // The first attempt ran with kNoWait; the rest gets the real limit, counted from the original
    // call.
    frame->deadline = deadline;
    frame->onSent = std::move(onSent);
    // Stored before the post and with the write lock still held, so the send thread finds it
    // complete.
    m_unfinished = std::move(frame);
    const bool posted = Post(m_sendLoop, [](TransportImpl& self) {
        std::unique_ptr<Unfinished> rest;
        {
            std::lock_guard<std::mutex> lock(self.m_writeLock);
            // May find nothing, when a send posted earlier has already written the frame on its
            // way.
            rest = self.WriteUnfinished();
        }
        self.CompleteUnfinished(std::move(rest));
    });
    // Shutting down when not posted: the closed socket ends the frame at once.
    std::unique_ptr<Unfinished> ended = posted ? nullptr : WriteUnfinished();
    // Counted as queued until it is reported, so that nobody writes directly before it.
    EndDirectSend(+1);
    CompleteUnfinished(std::move(ended));
    // True also when the post was refused: the frame was ended here and its callback has already
    // run.
    return true;
}

bool TransportImpl::Send(const char* p, size_t n, OnSent onSent)
{
    if (m_dead) {
        Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Warning("We're dead.");
        return false;
    }
    std::shared_ptr<std::vector<char>> copy;
    // A send of zero bytes needs no copy but still takes its turn in the queue; its callback gets
    // 0 bytes and no error.
    if (n > 0) {
        try {
            copy = std::make_shared<std::vector<char>>(p, p + n);
        } catch (const std::exception&) {
            Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
            log.Error("Failed to allocate temporary buffer %lu bytes len", static_cast<unsigned long>(n));
            return false;
        }
    }
    const int64_t deadline = SendDeadline();
    // Counted before the post, so that no other thread can write directly ahead of a send already
    // in the loop.
    QueueSend(+1);
    const bool accepted = Post(m_sendLoop, [copy, n, deadline, onSent](TransportImpl& self) {
        int err = 0;
        const size_t sent = self.WriteLocked(copy ? copy->data() : kEmpty, n, err, deadline);
        self.QueueSend(-1);
        if (onSent)
            onSent(sent, err);
    });
    // A refused job never runs, so its count is taken back here and onSent is not called.
    if (!accepted)
        QueueSend(-1);
    return accepted;
}

// The caller must hold the write lock, since the deadline is a setting of the socket and not of
// one write. A Write may take only part of the bytes, hence the loop; a result below n comes with
// a non-zero err.
size_t TransportImpl::DoSend(const char* p, size_t n, int& err, int64_t deadline)
{
    err = 0;
    m_socket->SetWriteDeadline(deadline);
    size_t sent = 0;
    while (sent < n) {
        const int written = m_socket->Write(p + sent, n - sent, &err);
        if (written < 1) {
            if (err == 0)
                err = EPIPE;
            // Expected with kNoWait and therefore not logged; with any other deadline EAGAIN
            // counts as a failure.
            if (err == EAGAIN && deadline == Socket::kNoWait)
                return sent;
            Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
            log.Error("Write(%llu): %s (%d)", static_cast<unsigned long long>(n - sent),
                      Core::Tools::Compat::strerror(err).c_str(), err);
            return sent;
        }
        sent += static_cast<size_t>(written);
    }
    return n;
}

// The buffer never shrinks. Growing keeps its bytes but may move them, so pointers into it must be
// taken again afterwards.
bool TransportImpl::Reserve(size_t size)
{
    if (m_buffer.size() >= size)
        return true;
    try {
        m_buffer.resize(size);
        return true;
    } catch (const std::exception&) {
        Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Failed to allocate receive buffer %llu bytes len", static_cast<unsigned long long>(size));
        return false;
    }
}

// Needs got < size, or the subtraction would wrap. For size 200000 the buffer grows to 65536, then
// at got 65536 to 131072; at got 131072 the remaining 68928 fit in one step, so it grows to
// 200000.
bool TransportImpl::ReserveFor(size_t got, size_t size)
{
    const size_t kFirstStep = 65536;
    const size_t step = std::max(kFirstStep, got);
    return Reserve(size - got > step ? got + step : size);
}

const char* TransportImpl::Data() const
{
    return m_buffer.empty() ? kEmpty : m_buffer.data();
}

bool TransportImpl::Recv(size_t max, OnRecv onRecv)
{
    return Post(m_recvLoop, [max, onRecv](TransportImpl& self) { self.DoRecv(max, onRecv); });
}

bool TransportImpl::RecvExact(size_t n, OnRecv onRecv)
{
    return Post(m_recvLoop, [n, onRecv](TransportImpl& self) { self.DoRecvExact(n, onRecv); });
}

bool TransportImpl::RecvUntil(char delimiter, OnRecv onRecv)
{
    const std::string terminator(1, delimiter);
    return Post(m_recvLoop, [terminator, onRecv](TransportImpl& self) { self.DoRecvUntil(terminator, onRecv); });
}

bool TransportImpl::RecvUntilChars(std::string terminator, OnRecv onRecv)
{
    return Post(m_recvLoop, [terminator, onRecv](TransportImpl& self) { self.DoRecvUntil(terminator, onRecv); });
}

void TransportImpl::DoRecv(size_t max, const OnRecv& onRecv)
{
    // Answered without a read, because a read result of 0 means failure.
    if (max == 0) {
        onRecv(Data(), 0, 0);
        return;
    }
    if (!Reserve(max)) {
        onRecv(Data(), 0, ENOMEM);
        return;
    }
    int err = 0;
    const int got = m_socket->Read(m_buffer.data(), max, &err);
    if (got < 1) {
        if (err == 0)
            err = EPIPE;
        Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Read(%llu): %s (%d)", static_cast<unsigned long long>(max),
                  Core::Tools::Compat::strerror(err).c_str(), err);
        onRecv(Data(), 0, err);
        return;
    }
    onRecv(Data(), static_cast<size_t>(got), 0);
}

void TransportImpl::DoRecvExact(size_t n, const OnRecv& onRecv)
{
    if (n == 0) {
        onRecv(Data(), 0, 0);
        return;
    }
    size_t got = 0;
    while (got < n) {
        if (!ReserveFor(got, n)) {
            onRecv(Data(), got, ENOMEM);
            return;
        }
        // The buffer may exceed n after an earlier, larger receive, or still be short of it while
        // growing; the smaller bound keeps the read within both.
        const size_t room = std::min(n, m_buffer.size()) - got;
        int err = 0;
        const int r = m_socket->Read(m_buffer.data() + got, room, &err);
        if (r < 1) {
            if (err == 0)
                err = EPIPE;
            Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
            log.Error("Read(%llu): %s (%d)", static_cast<unsigned long long>(n - got),
                      Core::Tools::Compat::strerror(err).c_str(), err);
            onRecv(Data(), got, err);
            return;
        }
        got += static_cast<size_t>(r);
    }
    onRecv(Data(), n, 0);
}

void TransportImpl::DoRecvUntil(const std::string& terminator, const OnRecv& onRecv)
{
    // Reserved in full at once, so that the pointer taken below stays valid for the whole loop.
    if (!Reserve(kMaxDelimitedLength)) {
        onRecv(Data(), 0, ENOMEM);
        return;
    }
    char* buffer = m_buffer.data();
    const size_t length = terminator.size();
    size_t count = 0;
    while (count < kMaxDelimitedLength) {
        int err = 0;
        // Reads single bytes so that nothing behind the terminator is consumed; it stays for the
        // next receive.
        const int r = m_socket->Read(buffer + count, 1, &err);
        if (r < 1) {
            if (err == 0)
                err = EPIPE;
            Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
            log.Error("Read(1): %s (%d)", Core::Tools::Compat::strerror(err).c_str(), err);
            // Unlike DoRecvExact, this drops the bytes that came before the failure and reports
            // length 0.
            onRecv(Data(), 0, err);
            return;
        }
        ++count;
        // With a terminator of 2 bytes and count 10, bytes 8 and 9 are compared. An empty
        // terminator matches after the first byte.
        if (count >= length && std::memcmp(buffer + count - length, terminator.data(), length) == 0) {
            onRecv(Data(), count, 0);
            return;
        }
    }
    onRecv(Data(), kMaxDelimitedLength, EPIPE);
}

} }
