/*
 * Runs one message link over a transport. Reading is a chain on the receive thread, where a length
 * leads to a body, the body to Proc, and Proc to a waiting request or the owner's loop, after
 * which the next length is read. Sends run on the caller's or the transport's send thread, and
 * keep-alive timers on a private loop. m_active gates sending and m_reading keeps the chain
 * single, while separate locks guard the transport, the callbacks, the timers and the backlog. The
 * first failure is reported through Fail; Terminate releases everything.
 */
#include "JSON/ConnectionImpl.h"

#include "Core/Logging.h"
#include "Core/Semaphore.h"
#include "Core/WorkLoop.h"
#include "IO/LoopReaper.h"
#include "JSON/ConnectionMembers.h"
#include "JSON/FrameCodec.h"
#include "JSON/MessageDecoders.h"
#include "JSON/StyledText.h"
#include "Protocol/Node.h"

#include <cerrno>
#include <vector>

namespace corvanti { namespace JSON {

namespace {

namespace meta = protocolv3::node::meta;
namespace answer = protocolv3::node::error;
using Core::Logging::Logger;

// A header announcing an empty body. The same bytes serve as ping and as pong; OnLength tells them
// apart by m_pinged.
const char kKeepAlive[4] = { 0, 0, 0, 0 };

} // namespace

ConnectionImpl::ConnectionImpl(IO::Transport::Ptr transport, const std::string& name, const std::string& tagPrefix,
                               const ConnectionLimits& limits)
    : m_transport(std::move(transport))
    , m_name(name)
    , m_limits(limits)
    , m_tagPrefix(tagPrefix)
    , m_keepAliveLoop(Core::WorkLoop::Create(("ka:" + name).c_str()))
{
    if (m_transport)
        m_transport->SetSendTimeout(static_cast<long>(m_limits.sendTimeout.count()));
}

ConnectionImpl::~ConnectionImpl()
{
    // Harmless after an earlier Terminate: the transport has been taken out already and the timer
    // ids are 0.
    Terminate();
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug(": destroy.");
}

IO::Transport::Ptr ConnectionImpl::GetTransport() const
{
    // Returns a copy of the pointer, so the transport stays alive for the caller even if Terminate
    // drops the member meanwhile.
    std::lock_guard<std::mutex> lock(m_transportLock);
    return m_transport;
}

boost::shared_ptr<Core::WorkLoop> ConnectionImpl::GetLoop() const
{
    std::lock_guard<std::mutex> lock(m_callbacksLock);
    return m_loop;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

bool ConnectionImpl::Launch(OnRequest onRequest, OnError onError, boost::shared_ptr<Core::WorkLoop> loop)
{
    {
        // Stored before Startup, because the first read may deliver a message or a failure on the
        // receive thread at once.
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        m_onRequest = onRequest;
        m_onError = onError;
        m_loop = loop;
    }
    return Startup();
}

bool ConnectionImpl::Startup()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!GetTransport()) {
        log.Error("No Transport");
        return false;
    }
    // Launching an active connection again starts nothing, though Launch has already replaced the
    // callbacks and the loop.
    if (m_active.exchange(true))
        return true;
    log.Debug("Starting JSON connection...");
    m_keepAliveLoop->Launch(1);
    // A launch after a failure must not start a second chain of reads beside the first.
    if (!m_reading.exchange(true))
        ReadLength();
    log.Debug("JSON connection started");
    return true;
}

void ConnectionImpl::Terminate()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (m_active.exchange(false))
        log.Info("Transport is marked as inactive.");

    {
        std::lock_guard<std::mutex> lock(m_pingLock);
        m_keepAliveLoop->Cancel(m_pongTimer);
        m_keepAliveLoop->Cancel(m_pingTimer);
        m_pongTimer = 0;
        m_pingTimer = 0;
    }

    // Taken out under the lock but shut down outside it: completions may run during the shutdown,
    // and one that reached GetTransport would block on the same mutex.
    IO::Transport::Ptr transport;
    {
        std::lock_guard<std::mutex> lock(m_transportLock);
        transport.swap(m_transport);
    }
    if (transport) {
        log.Debug("Shutting down Transport...");
        transport->Shutdown();
        log.Debug("Transport is down.");
    }

    // After the transport: a ping waiting in a send has been released by now.
    if (m_keepAliveLoop->IsActive()) {
        m_keepAliveLoop->Terminate(true);
        // Ended by one of its own operations, the loop's worker cannot join itself.
        if (m_keepAliveLoop->RunsOnCurrentThread())
            IO::LoopReaper::Add(m_keepAliveLoop);
    }

    FailPending();

    // The loop is dropped last, after FailPending, because Invoke without a loop runs its
    // operation directly on the calling thread.
    std::lock_guard<std::mutex> lock(m_callbacksLock);
    m_onRequest.clear();
    m_onError.clear();
    m_loop.reset();
}

// Marks the link inactive and tells the owner, but leaves the transport for Terminate to shut
// down. Swapping the callback out under the lock makes the report happen once: if a read and a
// write fail together, the second call finds an empty callback.
void ConnectionImpl::Fail(int error)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (m_active.exchange(false))
        log.Info("Transport was marked as inactive. Notifying owner...");
    OnError onError;
    {
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        onError.swap(m_onError);
    }
    if (onError)
        Invoke([onError, error] { onError(boost::system::error_code(error, boost::system::generic_category())); });
}

// Runs the operation on the owner's loop, or right here when there is none. With frameBytes above
// 0 the operation stands for a received frame and counts towards the backlog until it has run.
void ConnectionImpl::Invoke(boost::function<void()> operation, size_t frameBytes)
{
    boost::shared_ptr<Core::WorkLoop> loop = GetLoop();
    if (!loop) {
        operation();
        return;
    }
    bool queued = false;
    if (frameBytes == 0) {
        queued = loop->Perform(std::move(operation));
    } else {
        {
            // Counted before it is queued, since the loop may run the operation, and with it
            // Handled, before Perform returns; the counters would then be lowered before they were
            // raised.
            std::lock_guard<std::mutex> lock(m_flowLock);
            ++m_backlogMessages;
            m_backlogBytes += frameBytes;
        }
        // Weak, so that operations still waiting in the loop do not keep the connection alive.
        std::weak_ptr<ConnectionImpl> weak = shared_from_this();
        queued = loop->Perform([operation = std::move(operation), weak, frameBytes] {
            operation();
            if (std::shared_ptr<ConnectionImpl> self = weak.lock())
                self->Handled(frameBytes);
        });
        // A refused operation will never run, so its share is taken back here; otherwise it would
        // weigh on the backlog for good and could keep reading paused.
        if (!queued)
            Handled(frameBytes);
    }
    if (!queued) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Debug("The loop refused a callback; it is dropped");
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

IO::Transport::Ptr ConnectionImpl::FrameForSending(const Json::Value& message, std::vector<uint8_t>& frame)
{
    // A null result covers both a message that cannot be encoded and a link that is down; either
    // way nothing has been handed to the transport.
    if (!FrameCodec::Encode(message, frame))
        return nullptr;
    IO::Transport::Ptr transport = GetTransport();
    if (!m_active || !transport) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Warning("Aloha! Transport is dead.");
        return nullptr;
    }
    return transport;
}

bool ConnectionImpl::Send(const Json::Value& message)
{
    std::vector<uint8_t> frame;
    IO::Transport::Ptr transport = FrameForSending(message, frame);
    if (!transport)
        return false;

    const char* bytes = reinterpret_cast<const char*>(frame.data());
    int error = 0;
    size_t sent = 0;
    // When the link is idle the caller's own thread writes, bounded by the send limit on the
    // socket; otherwise the frame queues on the send thread.
    if (!transport->SendIfIdle(bytes, frame.size(), error, sent) &&
        !SendQueued(*transport, bytes, frame.size(), error, sent)) {
        // Neither path accepted the frame. This returns false without calling Fail, unlike an
        // accepted write that goes wrong, which Written turns into a link failure.
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Send failed");
        return false;
    }
    return Written(frame.size(), sent, error);
}

// Judges a finished write for both kinds of send. With 100 bytes to write, 60 sent and no error,
// it fails the link with EPIPE, since the peer could not find the next frame after a partial one.
bool ConnectionImpl::Written(size_t size, size_t sent, int error)
{
    if (error == 0 && sent == size)
        return true;
    if (error == 0)
        error = EPIPE;  // a short write must not read as success
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Error("Failure: %s", boost::system::error_code(error, boost::system::generic_category()).message().c_str());
    Fail(error);
    return false;
}

bool ConnectionImpl::SendWithoutWaiting(const Json::Value& message, OnWritten onWritten)
{
    std::vector<uint8_t> frame;
    IO::Transport::Ptr transport = FrameForSending(message, frame);
    if (!transport)
        return false;
    const size_t size = frame.size();
    // Weak, so that a queued frame does not keep the connection alive. If it is gone by the time
    // of the completion, onWritten still gets the plain result, but no link is failed.
    std::weak_ptr<ConnectionImpl> weak = shared_from_this();
    const bool accepted = transport->SendWithoutWaiting(
        reinterpret_cast<const char*>(frame.data()), size, [weak, size, onWritten](size_t sent, int error) {
            std::shared_ptr<ConnectionImpl> self = weak.lock();
            const bool written = self ? self->Written(size, sent, error) : error == 0 && sent == size;
            if (onWritten)
                onWritten(written);
        });
    if (!accepted) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Send failed");
        return false;
    }
    return true;
}

// The return value only says whether the transport accepted the frame; how the write ended is in
// error and sent. Running out of time therefore returns true with ETIMEDOUT, which Send passes to
// Written to fail the link.
bool ConnectionImpl::SendQueued(IO::Transport& transport, const char* bytes, size_t size, int& error, size_t& sent)
{
    // Shared with the completion, which the transport runs even while it shuts down, and
    // possibly after this caller has given up waiting.
    struct Completion
    {
        Core::Semaphore done;
        size_t sent = 0;
        int error = 0;
    };
    auto completion = std::make_shared<Completion>();
    const bool accepted = transport.Send(bytes, size, [completion](size_t written, int failure) {
        completion->sent = written;
        completion->error = failure;
        completion->done.Signal();
    });
    if (!accepted)
        return false;
    const long long limitMs = m_limits.sendTimeout.count();
    // Leaves without reading the shared fields, which the completion may still be writing; they
    // are read only after its signal.
    if (limitMs > 0 && !completion->done.Wait(limitMs)) {
        error = ETIMEDOUT;
        return true;
    }
    if (limitMs <= 0)
        completion->done.Wait();
    error = completion->error;
    sent = completion->sent;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading, on the transport's receive thread

void ConnectionImpl::ReadLength()
{
    // The pending read holds a strong reference, so the connection cannot be destroyed while its
    // callback is outstanding.
    IO::Transport::Ptr transport = GetTransport();
    std::shared_ptr<ConnectionImpl> self = shared_from_this();
    if (!transport ||
        !transport->RecvExact(FrameCodec::HeaderSize,
                              [self](const char* data, size_t length, int error) { self->OnLength(data, length, error); }))
        m_reading = false;  // being shut down: reading simply stops
}

void ConnectionImpl::ContinueReading()
{
    {
        std::lock_guard<std::mutex> lock(m_flowLock);
        // The flag is set under the same lock that Handled takes, so a message finished at this
        // moment cannot miss the pause. m_reading stays true meanwhile, which keeps a new launch
        // from starting a second chain.
        if (m_backlogMessages >= m_limits.maxBacklogMessages || m_backlogBytes >= m_limits.maxBacklogBytes) {
            m_readingPaused = true;
            return;
        }
    }
    ReadLength();
}

// With the default limits, reading that paused at 256 messages resumes once at most 128 messages
// and 2 MiB are left. The gap between the two bounds avoids stopping and starting on every
// message. Clearing the flag under the lock lets just one caller restart the chain.
void ConnectionImpl::Handled(size_t frameBytes)
{
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(m_flowLock);
        --m_backlogMessages;
        m_backlogBytes -= frameBytes;
        if (m_readingPaused && m_backlogMessages <= m_limits.maxBacklogMessages / 2 &&
            m_backlogBytes <= m_limits.maxBacklogBytes / 2) {
            m_readingPaused = false;
            resume = true;
        }
    }
    if (resume)
        ReadLength();
}

void ConnectionImpl::OnLength(const char* data, size_t length, int error)
{
    // The logger is made only where it writes: this runs for every frame.
    if (!data || length != FrameCodec::HeaderSize || error != 0) {
        m_reading = false;
        // An end of stream without an error code is reported as EPIPE, so that the owner never
        // receives a failure whose code means success.
        Fail(error != 0 ? error : EPIPE);
        return;
    }

    const uint32_t size = FrameCodec::ReadLength(data);
    // Checked before RecvExact is asked for that many bytes, as the number is the peer's claim. A
    // frame exactly at the limit is accepted.
    if (size > m_limits.maxFrameLength) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("%s: frame of %u bytes exceeds the limit of %u bytes; dropping the link", m_name.c_str(),
                  static_cast<unsigned>(size), static_cast<unsigned>(m_limits.maxFrameLength));
        m_reading = false;
        Fail(EMSGSIZE);
        return;
    }

    // The chain goes on in OnBody; only an empty frame, the keep-alive, passes this point.
    if (size > 0) {
        IO::Transport::Ptr transport = GetTransport();
        std::shared_ptr<ConnectionImpl> self = shared_from_this();
        if (!transport ||
            !transport->RecvExact(size, [self](const char* body, size_t n, int e) { self->OnBody(body, n, e); }))
            m_reading = false;
        return;
    }

    Logger log(__PRETTY_FUNCTION__, 0);
    // Once this side has sent a ping, an empty frame counts as the answer; until then it is the
    // peer's ping and is sent back.
    if (m_pinged) {
        log.Debug("Got pong.");
        std::lock_guard<std::mutex> lock(m_pingLock);
        if (m_pongTimer != 0)
            m_keepAliveLoop->Cancel(m_pongTimer);
        // Zero means that no deadline is running, so the next SendPing can arm a new one.
        m_pongTimer = 0;
    } else {
        log.Debug("Got ping, sending pong.");
        if (IO::Transport::Ptr transport = GetTransport())
            transport->Send(kKeepAlive, sizeof kKeepAlive);
    }
    // An empty frame adds nothing to the backlog, so the next read starts without the check in
    // ContinueReading.
    ReadLength();
}

void ConnectionImpl::OnBody(const char* data, size_t length, int error)
{
    if (!data || length == 0 || error != 0) {
        m_reading = false;
        Fail(error != 0 ? error : EPIPE);
        return;
    }
    // Shared, so that the callback queued on the owner's loop can use the message after this
    // function has returned, without copying the tree.
    auto message = std::make_shared<Json::Value>();
    if (FrameCodec::Decode(data, length, *message) == FrameCodec::Decoded::TooLarge) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("%s: compressed frame inflates past %zu bytes; dropping the link", m_name.c_str(),
                  kMaxInflatedSize);
        m_reading = false;
        Fail(EMSGSIZE);
        return;
    }
    // The header is included, so the count is never 0 and Invoke always treats the message as part
    // of the backlog. Proc must come before ContinueReading, which has to see this message
    // counted.
    Proc(std::move(message), length + FrameCodec::HeaderSize);
    ContinueReading();
}

// Tries the waiting requests first: an ack goes to Acknowledge, and what that does not take goes
// to Complete by its tag. Only a message that neither claims is handed to the owner as a request.
void ConnectionImpl::Proc(const Received& message, size_t frameBytes)
{
    const std::string tag = members::Text(*message, meta::tag);
    if (members::Has(*message, meta::error) && members::Text(*message, meta::error) == answer::ack &&
        Acknowledge(tag, message, frameBytes))
        return;
    if (Complete(tag, message, frameBytes))
        return;

    Dump(*message, "Got request from");
    std::string cmd = members::Text(*message, meta::command);
    OnRequest onRequest;
    {
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        // Copied rather than swapped out as in Fail, because the handler serves many messages; the
        // lock is released before it is called.
        onRequest = m_onRequest;
    }
    if (onRequest)
        Invoke([onRequest = std::move(onRequest), cmd = std::move(cmd), tag, message] { onRequest(cmd, tag, *message); },
               frameBytes);
}

// ---------------------------------------------------------------------------------------------
// Keep-alive, on the connection's own loop

void ConnectionImpl::Ping(boost::chrono::seconds interval, bool immediately)
{
    std::lock_guard<std::mutex> lock(m_pingLock);
    // Only a changed interval cancels the pong deadline. SendPing calls this function again with
    // the same interval after each ping, and cancelling there would keep a silent peer from ever
    // timing out.
    if (interval.count() != m_interval) {
        m_interval = interval.count();
        m_keepAliveLoop->Cancel(m_pingTimer);
        m_keepAliveLoop->Cancel(m_pongTimer);
        m_pingTimer = 0;
        m_pongTimer = 0;
    }
    // GetLoop takes m_callbacksLock while m_pingLock is held, so code holding m_callbacksLock must
    // not go on to take m_pingLock, or the two could deadlock.
    if (m_interval > 0 && GetLoop()) {
        m_keepAliveLoop->Cancel(m_pingTimer);
        // With the default second, an interval of 30 gives a delay of 30,000 ms.
        const boost::chrono::milliseconds delay =
            immediately ? boost::chrono::milliseconds(1) : m_limits.keepAliveSecond * m_interval;
        std::weak_ptr<ConnectionImpl> weak = shared_from_this();
        m_pingTimer = m_keepAliveLoop->PerformAfter(delay, [weak] {
            if (std::shared_ptr<ConnectionImpl> self = weak.lock())
                self->SendPing();
        });
    }
}

void ConnectionImpl::SendPing()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug("Sending ping.");
    IO::Transport::Ptr transport = GetTransport();
    if (m_active && transport) {
        m_pinged = true;
        {
            // Armed before the ping leaves, so that a quick pong always finds it.
            std::lock_guard<std::mutex> lock(m_pingLock);
            // A deadline already running is left alone, so it counts from the first unanswered
            // ping. At an interval of 10, pings leave at 0, 10 and 20 seconds and the link fails
            // at about 30.
            if (m_pongTimer == 0 && m_interval > 0) {
                std::weak_ptr<ConnectionImpl> weak = shared_from_this();
                m_pongTimer = m_keepAliveLoop->PerformAfter(m_limits.keepAliveSecond * (3 * m_interval), [weak] {
                    if (std::shared_ptr<ConnectionImpl> self = weak.lock())
                        self->OnPongTimeout();
                });
            }
        }
        transport->Send(kKeepAlive, sizeof kKeepAlive);
    }
    // A failed link that still has its transport sends no ping but goes on scheduling, so pings
    // resume if it is launched again.
    if (!transport)
        return;  // shut down: the keep-alive ends here
    // Read in a block of its own, because Ping locks the same mutex, which cannot be locked twice
    // by one thread.
    int64_t interval = 0;
    {
        std::lock_guard<std::mutex> lock(m_pingLock);
        interval = m_interval;
    }
    Ping(boost::chrono::seconds(interval), false);
}

void ConnectionImpl::OnPongTimeout()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Error("%s: no answer to the keep-alive in time", m_name.c_str());
    // Called before m_pingLock is taken: without an owner's loop the error callback runs right
    // here and may call Ping or Terminate, which both need that lock.
    Fail(ETIMEDOUT);
    std::lock_guard<std::mutex> lock(m_pingLock);
    m_pongTimer = 0;
}

// ---------------------------------------------------------------------------------------------
// Message log

void ConnectionImpl::Dump(const Json::Value& message, const char* what) const
{
    if (Core::Logging::GetLevel(0) < 3)
        return;  // nothing to read or style for a line nobody writes
    const std::string cmd = members::Text(message, meta::command);
    const std::string tag = members::Text(message, meta::tag);
    const std::string err = members::Text(message, meta::error);
    const std::string name = "JSON:[" + cmd + "]:" + m_name;
    Logger log(name.c_str(), 0);
    const std::string& rest = MessageLogText(message);
    // An empty text leaves just the tag, and the error if there is one, to log, so the line ends
    // without a colon.
    if (rest.empty()) {
        if (err.empty())
            log.Info("%s %s {%s}", what, m_name.c_str(), tag.c_str());
        else
            log.Info("%s %s {%s} with '%s'", what, m_name.c_str(), tag.c_str(), err.c_str());
        return;
    }
    if (err.empty())
        log.Info("%s %s {%s}: %s", what, m_name.c_str(), tag.c_str(), rest.c_str());
    else
        log.Info("%s %s {%s} with '%s': %s", what, m_name.c_str(), tag.c_str(), err.c_str(), rest.c_str());
}

} }
