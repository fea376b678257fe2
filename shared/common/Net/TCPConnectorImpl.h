#pragma once

#include "Net/TCPConnector.h"

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvanti { namespace Net {

class TCPConnectorImpl : public TCPConnector, public std::enable_shared_from_this<TCPConnectorImpl>
{
public:
    // Reads "proxy_settings" and "proxy_auth" and the time limits from the global settings;
    // a connectTimeoutMs above 0 replaces "connect_timeout_ms".
    explicit TCPConnectorImpl(Proxy mode, long connectTimeoutMs = 0);
    ~TCPConnectorImpl() override;

    bool Connect(const std::string& host, const std::string& port, OnConnect onConnect) override;
    bool Connect(Endpoints endpoints, OnConnect onConnect) override;
    void Terminate() override;
    void Cancel() override;

    bool IsProxyEnabled() const { return m_proxyEnabled; }
    bool IsAuthEnabled() const { return m_authEnabled; }

private:
    // One Connect's work; it holds the connector until it has run.
    struct Job
    {
        std::shared_ptr<TCPConnectorImpl> self;
        Endpoints endpoints;
        OnConnect onConnect;
    };
    // The worker thread's queue, shared with it so that it outlives a connector released on it.
    struct WorkerQueue
    {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool quit = false;
    };
    // The worker: runs the jobs in order, then waits for the next until told to quit.
    static void Run(std::shared_ptr<WorkerQueue> queue);
    static void Quit(WorkerQueue& queue);
    void Worker(Endpoints& endpoints, const OnConnect& onConnect);
    // A connected socket (never 0), or 0 with error holding the errno of the failure.
    int DoConnect(const std::string& host, const std::string& port, std::string& localPort, int& error);
    bool DoConnectViaProxy(int socket, const std::pair<std::string, std::string>& endpoint);
    // Waits until the connect on fd has ended (true) or the time limit passed or Cancel came
    // (false, with error set).
    bool AwaitConnect(int fd, const std::string& peer, int& error);

    // Held by Terminate while it ends the thread, so that a second one waits for it too.
    std::mutex m_terminateLock;
    // The worker thread and its queue; a Connect after Terminate starts a new one.
    std::mutex m_threadLock;
    std::thread m_thread;
    std::shared_ptr<WorkerQueue> m_queue;
    Proxy m_mode;
    Json::Value m_proxySettings;
    Json::Value m_proxyAuth;
    bool m_proxyEnabled = false;
    bool m_authEnabled = false;
    long m_connectTimeoutMs;
    long m_proxyTimeoutMs;
    std::atomic<bool> m_cancelled{ false };
    // Readable once Cancel came, so that a waiting connect wakes at once.
    int m_cancelFd;
};

} }
