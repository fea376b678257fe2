#pragma once

#include "Net/TCPConnector.h"

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvanti { namespace nettest {

// What a connector's callback reported.
struct Connected
{
    bool called = false;
    int socket = 0;
    std::string peer;
    std::string threadName;
    std::thread::id thread;
    int threadId = 0;
    int calls = 0;
};

// A test waits until the threads it caused have ended, so that none is still running while
// the process exits (and the TLS library cleans up under it): a callback notes the kernel's id
// of the thread it runs on, and the test waits for that thread to be gone.
int CurrentThreadId();
bool WaitForThreadEnd(int threadId, double seconds = 10.0);

// Starts Connect, waits for the callback at most seconds, then for the worker's end.
Connected ConnectAndWait(const std::shared_ptr<Net::TCPConnector>& connector, Net::TCPConnector::Endpoints endpoints,
                         double seconds = 20.0);
Connected ConnectAndWait(Net::TCPConnector::Proxy mode, const std::string& host, const std::string& port,
                         double seconds = 20.0);

// A listening loopback socket on a free port. With accepting set it takes every connection
// (and keeps it open until the listener goes); without, connections wait in its backlog.
class Listener
{
public:
    explicit Listener(bool accepting = true, int backlog = 16, bool ipv6 = false);
    ~Listener();
    uint16_t Port() const { return m_port; }
    std::string PortText() const { return std::to_string(m_port); }
    int Accepted() const { return m_accepted.load(); }
    bool WaitAccepted(int count, double seconds = 10.0) const;
    // The descriptor of the n-th accepted connection (from 0), once it is there; -1 otherwise.
    int Connection(size_t n, double seconds = 10.0) const;

private:
    void Run();

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_lock;
    std::vector<int> m_connections;
    std::thread m_thread;
};

// A loopback port bound here but not listening: connections to it are refused, and no other
// program can take it while the object lives.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    uint16_t Port() const { return m_port; }
    std::string PortText() const { return std::to_string(m_port); }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Sets "proxy_settings" (and "proxy_auth" when given) in the global settings, or removes them.
void SetProxy(const Json::Value& settings, const Json::Value& auth = Json::Value());
void ClearProxy();
Json::Value ProxyObject(const std::string& type, uint16_t port, bool dns = true);
Json::Value AuthObject(const std::string& user, const std::string& password, bool enabled = true);

// Reads exactly n bytes within seconds (fewer when the peer closed or the time ran out).
std::string ReadSome(int fd, size_t n, double seconds = 10.0);
bool WriteAll(int fd, const std::string& bytes);

} }
