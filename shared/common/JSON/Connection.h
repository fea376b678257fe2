#pragma once

#include <boost/chrono/duration.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

namespace corvanti {
namespace Core { class WorkLoop; }
namespace IO { class Transport; }

namespace JSON {

// A JSON object value (the body of a response).
typedef Json::Value Object;

// Bounds that a connection applies to its peer, and the length of one keep-alive second.
struct ConnectionLimits
{
    // A frame length above this fails the link instead of sizing a buffer from the peer's word.
    uint32_t maxFrameLength = 64u * 1024u * 1024u;
    // How long one second of Ping's interval lasts; only tests make it shorter.
    boost::chrono::milliseconds keepAliveSecond{ 1000 };
    // How long Send may take to have its frame written (0: no limit). Past it the link fails
    // with ETIMEDOUT.
    boost::chrono::milliseconds sendTimeout{ 0 };
    // Received messages handed to the owner's loop and not yet handled there, by count and by
    // frame bytes. At either bound reading pauses until the owner has handled half of them, so
    // a peer that sends faster than the owner handles is slowed down by TCP.
    size_t maxBacklogMessages = 256;
    size_t maxBacklogBytes = 4u * 1024u * 1024u;
};

// Carries JSON objects over one transport as length-prefixed frames (CBOR, zlib-compressed
// CBOR or JSON text), keeps the link alive and reports its first failure once.
class Connection
{
public:
    typedef std::shared_ptr<Connection> Ptr;

    typedef boost::function<void(const std::string& cmd, const std::string& tag, const Json::Value& message)> OnRequest;
    typedef boost::function<void(const boost::system::error_code&)> OnError;
    typedef boost::function<void(const Json::Value&)> OnAck;
    typedef boost::function<void(const Json::Value&)> OnResult;
    typedef boost::function<void(const std::string& err, const Json::Value&)> OnFailure;
    typedef boost::function<void(bool written)> OnWritten;

    static std::shared_ptr<Connection> Create(std::shared_ptr<IO::Transport> transport, const std::string& name,
                                              const std::string& tagPrefix);
    static std::shared_ptr<Connection> Create(std::shared_ptr<IO::Transport> transport, const std::string& name,
                                              const std::string& tagPrefix, const ConnectionLimits& limits);

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Stores the callbacks and the loop they run on, then starts reading; false without a transport.
    virtual bool Launch(OnRequest onRequest, OnError onError, boost::shared_ptr<Core::WorkLoop> loop) = 0;
    // Stops the keep-alive, shuts the transport down, fails waiting requests, drops the callbacks.
    virtual void Terminate() = 0;
    virtual ~Connection() = default;
    // Writes one frame and returns once the transport has written it, or fails the link when
    // that takes longer than the send limit.
    virtual bool Send(const Json::Value& message) = 0;
    // Starts, restarts or (with 0) stops the keep-alive. Its timers run on a thread of the
    // connection's own, so that a busy owner's loop cannot hold back the failure of a silent link.
    virtual void Ping(boost::chrono::seconds interval, bool immediately) = 0;
    // Tagged requests whose replies come back to the callbacks on the loop.
    virtual void Request(const Json::Value& message, OnResult onResult, OnFailure onFailure) = 0;
    virtual void Request(const Json::Value& message, OnAck onAck, OnResult onResult, OnFailure onFailure) = 0;
    // Answers a request of the peer: body with "cmd", "tag" and "err" set.
    virtual void Response(const std::string& cmd, const std::string& tag, const std::string& err,
                          const Object& body) = 0;
    // Hands one frame to the link and returns without waiting for the peer. onWritten(true)
    // once it is written; onWritten(false) when it was not written within the send limit (the
    // link then fails as with Send) or the link went down first. onWritten runs once, on this
    // thread or the transport's send thread. False, without a call, when the link is down.
    virtual bool SendWithoutWaiting(const Json::Value& message, OnWritten onWritten) = 0;
};

} }
