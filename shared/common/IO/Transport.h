#pragma once

#include "IO/Socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvanti { namespace IO {

// An asynchronous byte stream over one connected socket. Receives run one after another on
// the transport's receive thread ("recv:" + description), sends on its send thread
// ("send:" + description); each accepted operation calls its callback exactly once, on that
// thread, also while the transport shuts down; an operation that is not accepted never does.
class Transport
{
public:
    typedef std::shared_ptr<Transport> Ptr;
    typedef std::function<void(size_t sent, int err)> OnSent;
    // data points into the transport's receive buffer and is valid during the call only.
    typedef std::function<void(const char* data, size_t len, int err)> OnRecv;
    enum Direction { Incoming = 1, Outgoing = 2 };

    // Both threads are running when this returns.
    static Ptr Create(const std::shared_ptr<Socket>& socket);

    Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    virtual ~Transport();

    // Closes the socket and stops both threads after they have run what they accepted. When
    // called on another thread than the transport's own, no callback runs after it returns.
    virtual void Shutdown() = 0;
    virtual std::string GetDescription() = 0;
    virtual int GetType() = 0;
    virtual bool IsOpen() = 0;
    virtual void GetStatistics(uint64_t& in, uint64_t& out) = 0;
    virtual void SetDirection(Direction direction) = 0;
    virtual Direction GetDirection() = 0;

    // Bounds the writing of each send (0: no bound, the default). A send not written within
    // it ends with ETIMEDOUT, and so does every later send: the stream is broken mid-record.
    virtual void SetSendTimeout(long ms) = 0;

    // Synchronous sends: block until the send thread has written; the bytes written, or -1
    // when the transport is dead or stopped. Must not be called from a send callback.
    virtual int Send(const char* p, size_t n) = 0;
    virtual int Send(const char* p, size_t n, int& err) = 0;
    // Sends a copy of the bytes; true when accepted. The send limit counts from here.
    virtual bool Send(const char* p, size_t n, OnSent onSent) = 0;
    // When nothing is queued or being written, writes on the calling thread (no hand-off to the
    // send thread) and returns true with the bytes written and the error; otherwise writes
    // nothing and returns false. Frames stay whole and in the order they were accepted.
    virtual bool SendIfIdle(const char* p, size_t n, int& err, size_t& sent) = 0;

    // One read of up to max bytes.
    virtual bool Recv(size_t max, OnRecv onRecv) = 0;
    // Exactly n bytes, or what came before the failure with its error.
    virtual bool RecvExact(size_t n, OnRecv onRecv) = 0;
    // Up to and including the delimiter, at most 1048576 bytes (EPIPE when not found).
    virtual bool RecvUntil(char delimiter, OnRecv onRecv) = 0;
    // Up to and including the terminator, at most 1048576 bytes (EPIPE when not found).
    virtual bool RecvUntilChars(std::string terminator, OnRecv onRecv) = 0;
    // Like the send with a callback, but never waits for the peer: when nothing is queued or
    // being written, the calling thread writes what the socket takes at once and leaves the
    // rest (copied) to the send thread, ahead of anything sent later. onSent then runs on the
    // calling thread before this returns when the write ended there, else on the send thread.
    virtual bool SendWithoutWaiting(const char* p, size_t n, OnSent onSent) = 0;
};

} }
