#pragma once

#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <utility>

namespace corvanti { namespace Net {

// Makes one outgoing TCP connection on a thread of its own, directly or through the proxy
// that the global settings "proxy_settings" and "proxy_auth" describe, and hands the
// connected socket to a callback.
class TCPConnector
{
public:
    // Any value other than 1 and 2 behaves as ProxyWhenEnabled (the fixed type makes every
    // int a valid value).
    enum Proxy : int {
        ProxyWhenEnabled = 0, // through the proxy only when one is enabled, else directly
        DirectThenProxy = 1,  // directly first, then through an enabled proxy
        DirectOnly = 2,       // never through a proxy
    };

    // (host, port) pairs, tried in order.
    typedef std::queue<std::pair<std::string, std::string>> Endpoints;

    // Called once per successful Connect, on the connector's thread: a connected, blocking
    // socket greater than 0 that now belongs to the receiver, or 0 after every endpoint
    // failed; the peer text is "[host]:port" of the last endpoint tried, then ":" and the
    // local port when there is one.
    typedef std::function<void(int socket, std::string peer)> OnConnect;

    // Reads the proxy settings at once; a later change reaches the next connector. Each
    // attempt to connect is bounded by connectTimeoutMs, or by the global setting
    // "connect_timeout_ms" when it is 0.
    static std::shared_ptr<TCPConnector> Create(Proxy mode, long connectTimeoutMs = 0);

    virtual ~TCPConnector();
    virtual bool Connect(const std::string& host, const std::string& port, OnConnect onConnect) = 0;
    // Hands the work to the connector's thread (started by the first Connect, and by the first
    // after a Terminate, and kept for the next ones); true once it is queued there. The Connects
    // of one connector run one after the other. False only for no endpoints or no callback.
    virtual bool Connect(Endpoints endpoints, OnConnect onConnect) = 0;
    // Waits until every Connect so far has ended, callbacks included, and ends the thread
    // (callers at once each wait for that); called on that thread it does nothing.
    virtual void Terminate() = 0;
    // Ends a connect in progress at once, on any thread: its callback reports failure, and
    // neither this connector nor a later Connect on it tries anything more.
    virtual void Cancel() = 0;
};

} }
