#pragma once

#include "IO/Transport.h"
#include "JSON/Connection.h"
#include "JSON/Request.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corvanti { namespace JSON {

// The one implementation of Connection. Requests and replies live in ConnectionRequests.cpp.
// Locks: the ping lock or the pending-requests lock may be held while the callbacks lock is
// taken, never the reverse; the transport lock and the flow lock are taken alone. No lock is
// held while an owner's callback runs.
class ConnectionImpl : public Connection, public std::enable_shared_from_this<ConnectionImpl>
{
public:
    ConnectionImpl(IO::Transport::Ptr transport, const std::string& name, const std::string& tagPrefix,
                   const ConnectionLimits& limits);
    ~ConnectionImpl() override;

    bool Launch(OnRequest onRequest, OnError onError, boost::shared_ptr<Core::WorkLoop> loop) override;
    void Terminate() override;
    bool Send(const Json::Value& message) override;
    bool SendWithoutWaiting(const Json::Value& message, OnWritten onWritten) override;
    void Ping(boost::chrono::seconds interval, bool immediately) override;
    void Request(const Json::Value& message, OnResult onResult, OnFailure onFailure) override;
    void Request(const Json::Value& message, OnAck onAck, OnResult onResult, OnFailure onFailure) override;
    void Response(const std::string& cmd, const std::string& tag, const std::string& err,
                  const Object& body) override;

private:
    bool Startup();
    void ReadLength();
    void OnLength(const char* data, size_t length, int error);
    void OnBody(const char* data, size_t length, int error);
    // A received message, shared by the operations it is handed to: a copy of a big record for
    // each hand-over would cost more than decoding it.
    typedef std::shared_ptr<const Json::Value> Received;
    // frameBytes: the size of the frame the message came in.
    void Proc(const Received& message, size_t frameBytes);
    // Runs operation on the owner's loop (at once without one). frameBytes > 0 marks a received
    // message's operation, which counts in the backlog until it has run.
    void Invoke(boost::function<void()> operation, size_t frameBytes = 0);
    // Reads the next frame, unless the backlog is at its bound: then reading waits for Handled.
    void ContinueReading();
    void Handled(size_t frameBytes);
    void Fail(int error);
    // The message's frame and the transport to write it on; empty (and logged) when the message
    // does not encode or the link is gone.
    IO::Transport::Ptr FrameForSending(const Json::Value& message, std::vector<uint8_t>& frame);
    // The outcome of a write of size bytes: true when whole; otherwise logged, the link failed.
    bool Written(size_t size, size_t sent, int error);
    // Queues the frame on the transport's send thread and waits for it, at most the send limit
    // (then error is ETIMEDOUT). False when the transport refused it.
    bool SendQueued(IO::Transport& transport, const char* bytes, size_t size, int& error, size_t& sent);
    void SendPing();
    void OnPongTimeout();
    void Dump(const Json::Value& message, const char* what) const;
    IO::Transport::Ptr GetTransport() const;
    boost::shared_ptr<Core::WorkLoop> GetLoop() const;

    // Requests and replies.
    JSON::Request::Ptr Prepare(const Json::Value& message);
    void Perform(JSON::Request::Ptr request);
    bool Store(const JSON::Request::Ptr& request);
    JSON::Request::Ptr Restore(const std::string& tag);
    bool Acknowledge(const std::string& tag, const Received& message, size_t frameBytes);
    bool Complete(const std::string& tag, const Received& message, size_t frameBytes);
    void Refuse(const JSON::Request::Ptr& request, const char* err, size_t frameBytes = 0);
    void FailPending();

    mutable std::mutex m_transportLock;
    IO::Transport::Ptr m_transport;
    std::atomic<bool> m_active{ false };
    std::atomic<bool> m_reading{ false };
    const std::string m_name;
    const ConnectionLimits m_limits;

    const std::string m_tagPrefix;
    std::atomic<uint64_t> m_tagCounter{ 0 };
    std::mutex m_pendingLock;
    std::map<std::string, JSON::Request::Ptr> m_pending;

    mutable std::mutex m_callbacksLock;
    OnRequest m_onRequest;
    OnError m_onError;
    boost::shared_ptr<Core::WorkLoop> m_loop;

    // Received messages queued on the owner's loop and not yet handled.
    std::mutex m_flowLock;
    size_t m_backlogMessages = 0;
    size_t m_backlogBytes = 0;
    bool m_readingPaused = false;

    // The keep-alive's own loop: its ping and pong time-out never wait behind the owner's work.
    const boost::shared_ptr<Core::WorkLoop> m_keepAliveLoop;
    std::mutex m_pingLock;
    int64_t m_interval = 0;
    uint64_t m_pingTimer = 0;
    uint64_t m_pongTimer = 0;
    std::atomic<bool> m_pinged{ false };
};

} }
