#include "Net/TCPConnectorImpl.h"

#include "Core/Logging.h"
#include "Core/Tools.h"
#include "Net/Proxy.h"
#include "Net/SafeBool.h"
#include "Net/Tools.h"
#include "Protocol/Daemon.h"
#include "Settings/Global.h"
#include "Settings/Network.h"

#include <json/reader.h>
#include <openssl/err.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace corvanti { namespace Net {

namespace {

namespace obj = protocolv3::daemon::obj;
namespace proxy_type = protocolv3::daemon::value::proxy::settings::type;

bool ParseObject(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, nullptr) || !parsed.isObject())
        return false;
    value = parsed;
    return true;
}

// A process that runs with stdin, stdout or stderr closed gets those numbers for its next
// descriptors. A socket there would receive whatever is written to that stream, and 0 means
// "no socket" to our callers, so such a descriptor moves up.
int AwayFromStandardStreams(int fd)
{
    if (fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    close(fd);
    errno = error;
    return moved;
}

void CloseSocket(int fd)
{
    int error = errno;
    close(fd);
    errno = error;
}

// The connector whose work the calling thread runs, when it is a connector's worker.
thread_local const void* t_workerOf = nullptr;

}

std::shared_ptr<TCPConnector> TCPConnector::Create(Proxy mode, long connectTimeoutMs)
{
    return std::make_shared<TCPConnectorImpl>(mode, connectTimeoutMs);
}

TCPConnector::~TCPConnector() = default;

TCPConnectorImpl::TCPConnectorImpl(Proxy mode, long connectTimeoutMs)
    : m_mode(mode), m_connectTimeoutMs(connectTimeoutMs > 0 ? connectTimeoutMs : Settings::Network::ConnectTimeoutMs()),
      m_proxyTimeoutMs(Settings::Network::ProxyTimeoutMs()), m_cancelFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    std::string settings = Settings::Global::Get(Settings::Network::Key::proxy_settings, "");
    std::string auth = Settings::Global::Get(Settings::Network::Key::proxy_auth, "");
    if (settings.empty() && auth.empty())
        return;
    // Text that is not a JSON object leaves the proxy off; the local service wrote it.
    if (!settings.empty() && ParseObject(settings, m_proxySettings))
        m_proxyEnabled = FlagMember(m_proxySettings, obj::settings::enabled, false)
                         && TextMember(m_proxySettings, obj::settings::type) != proxy_type::none;
    if (!auth.empty() && ParseObject(auth, m_proxyAuth))
        m_authEnabled = FlagMember(m_proxyAuth, obj::auth::enabled, false);
}

TCPConnectorImpl::~TCPConnectorImpl()
{
    Terminate();
    // The last reference went on the worker itself: nobody is left to join it, and it ends as
    // soon as this returns.
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        if (m_thread.joinable()) {
            Quit(*m_queue);
            m_thread.detach();
        }
    }
    if (m_cancelFd >= 0)
        close(m_cancelFd);
}

bool TCPConnectorImpl::Connect(const std::string& host, const std::string& port, OnConnect onConnect)
{
    Endpoints endpoints;
    endpoints.push(std::make_pair(host, port));
    return Connect(std::move(endpoints), std::move(onConnect));
}

bool TCPConnectorImpl::Connect(Endpoints endpoints, OnConnect onConnect)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    if (endpoints.empty()) {
        log.Error("Bad arguments: no endpoints");
        return false;
    }
    if (!onConnect) {
        log.Error("Bad arguments: no callback");
        return false;
    }
    // The worker holds the connector from its first instruction, so the caller may let it
    // go as soon as this returns.
    std::shared_ptr<TCPConnectorImpl> self = weak_from_this().lock();
    if (!self) {
        log.Error("Bad arguments: the connector is not held by a shared pointer");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_threadLock);
    // One thread serves every Connect until Terminate: a caller that connects again and again
    // (the link to the local service) does not pay for a thread each time.
    if (!m_thread.joinable()) {
        std::shared_ptr<WorkerQueue> queue = std::make_shared<WorkerQueue>();
        try {
            m_thread = std::thread(&TCPConnectorImpl::Run, queue);
        } catch (const std::system_error& e) {
            log.Error("Failed to start the connector thread: %s", e.what());
            return false;
        }
        m_queue = queue;
    }
    {
        std::lock_guard<std::mutex> queueLock(m_queue->lock);
        m_queue->jobs.push_back(Job{ self, std::move(endpoints), std::move(onConnect) });
    }
    m_queue->wake.notify_one();
    return true;
}

void TCPConnectorImpl::Terminate()
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    // On its own worker (a callback, or the last reference let go there) there is nothing to
    // wait for: the thread ends once this returns.
    if (t_workerOf == this) {
        log.Debug("Terminated.");
        return;
    }
    // A second caller waits here until the first has ended the thread.
    std::lock_guard<std::mutex> ending(m_terminateLock);
    std::thread worker;
    std::shared_ptr<WorkerQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
            worker = std::move(m_thread);
            queue.swap(m_queue);
        }
    }
    // It runs what was asked of it, callbacks included, and then ends.
    if (queue)
        Quit(*queue);
    if (worker.joinable())
        worker.join();
    log.Debug("Terminated.");
}

void TCPConnectorImpl::Quit(WorkerQueue& queue)
{
    {
        std::lock_guard<std::mutex> lock(queue.lock);
        queue.quit = true;
    }
    queue.wake.notify_all();
}

void TCPConnectorImpl::Cancel()
{
    m_cancelled = true;
    if (m_cancelFd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(m_cancelFd, &one, sizeof(one));
        (void)ignored;
    }
}

void TCPConnectorImpl::Run(std::shared_ptr<WorkerQueue> queue)
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(queue->lock);
            queue->wake.wait(lock, [&queue] { return !queue->jobs.empty() || queue->quit; });
            if (queue->jobs.empty())
                return;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        t_workerOf = job.self.get();
        job.self->Worker(job.endpoints, job.onConnect);
        // May be the connector's last reference: it then tells this thread to end.
        job = Job();
        t_workerOf = nullptr;
    }
}

void TCPConnectorImpl::Worker(Endpoints& endpoints, const OnConnect& onConnect)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    std::string peer;
    std::string localPort;
    int socket = 0;
    bool viaProxyOnly = m_proxyEnabled && m_mode != DirectThenProxy && m_mode != DirectOnly;
    bool proxyAllowed = m_proxyEnabled && m_mode != DirectOnly;
    while (!endpoints.empty() && !m_cancelled) {
        std::pair<std::string, std::string> endpoint = endpoints.front();
        endpoints.pop();
        const std::string& host = endpoint.first;
        const std::string& port = endpoint.second;
        Core::Tools::SetThreadName(("c:[" + host + "]:" + port).c_str());
        peer = "[" + host + "]:" + port;
        int error = 0;

        if (!viaProxyOnly) {
            log.Info("Connecting directly to '%s:%s'...", host.c_str(), port.c_str());
            socket = DoConnect(host, port, localPort, error);
            if (socket > 0)
                break;
            log.Error("Failed to connect directly to '%s:%s': %d.", host.c_str(), port.c_str(), error);
        }
        if (proxyAllowed && !m_cancelled) {
            std::string type = TextMember(m_proxySettings, obj::settings::type);
            std::string proxyHost = TextMember(m_proxySettings, obj::settings::host);
            std::string proxyPort = TextMember(m_proxySettings, obj::settings::port);
            log.Info("Connecting to %s Proxy '%s:%s'...", type.c_str(), proxyHost.c_str(), proxyPort.c_str());
            socket = DoConnect(proxyHost, proxyPort, localPort, error);
            if (socket <= 0) {
                log.Error("Failed to connect to %s Proxy '%s:%s': %d.", type.c_str(), proxyHost.c_str(),
                          proxyPort.c_str(), error);
            } else if (!DoConnectViaProxy(socket, endpoint)) {
                CloseSocket(socket);
                socket = 0;
                localPort.clear();
                log.Warning("Failed to connect to '%s:%s' via %s Proxy '%s:%s'.", host.c_str(), port.c_str(),
                            type.c_str(), proxyHost.c_str(), proxyPort.c_str());
            } else {
                break;
            }
        }
        if (!endpoints.empty() && !m_cancelled)
            log.Info("Going to retry another ep...");
    }
    if (socket > 0)
        log.Info("Connected to '%s' from local port %s.", peer.c_str(), localPort.c_str());
    if (socket > 0 && !localPort.empty())
        peer += ":" + localPort;
    onConnect(socket, peer);
    ERR_clear_error();
}

int TCPConnectorImpl::DoConnect(const std::string& host, const std::string& port, std::string& localPort, int& error)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    std::string peer = "[" + host + "]:" + port;
    localPort.clear();
    error = 0;

    Tools::AddrInfoPtr addresses = Tools::GetAddrInfoPtr(host, port);
    if (!addresses) {
        error = EHOSTUNREACH;
        log.Error("Failed to resolve address of remote peer '%s'", peer.c_str());
        return 0;
    }
    int fd = socket(addresses->ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd >= 0)
        fd = AwayFromStandardStreams(fd);
    if (fd < 0) {
        error = errno;
        log.Error("Failed to create socket: %d", error);
        return 0;
    }

    // Connect without blocking and wait for the outcome at most the time limit; the
    // descriptor is ours alone, so closing it on a time-out disturbs no other thread.
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = m_cancelled ? -1 : connect(fd, addresses->ai_addr, addresses->ai_addrlen);
    if (m_cancelled) {
        error = ECANCELED;
    } else if (rc != 0 && errno != EINPROGRESS) {
        error = errno;
    } else if (rc != 0 && !AwaitConnect(fd, peer, error)) {
        CloseSocket(fd);
        errno = error;
        return 0;
    }
    if (error != 0) {
        log.Error("Failed to connect to '%s' using TCP: %d", peer.c_str(), error);
        CloseSocket(fd);
        errno = error;
        return 0;
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0)
        log.Error("setsockopt(IPPROTO_TCP, TCP_NODELAY) failed: %d", errno);
    Tools::SetSocketKeepAlive(fd, 10000, 1000);

    sockaddr_storage local;
    socklen_t localLength = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        log.Error("getsockname() failed: %d", errno);
    } else {
        std::string localHost;
        Tools::SockAddrToString(reinterpret_cast<sockaddr*>(&local), localLength, localHost, localPort);
    }
    return fd;
}

bool TCPConnectorImpl::AwaitConnect(int fd, const std::string& peer, int& error)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    int64_t deadline = Core::Tools::MonotonicTime() + m_connectTimeoutMs;
    for (;;) {
        int64_t left = deadline - Core::Tools::MonotonicTime();
        if (left <= 0) {
            error = ETIMEDOUT;
            log.Error("Timed out connecting to '%s' using TCP", peer.c_str());
            return false;
        }
        pollfd entries[2] = {{fd, POLLOUT, 0}, {m_cancelFd, POLLIN, 0}};
        int ready = poll(entries, m_cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (m_cancelled) {
            error = ECANCELED;
            log.Info("Connecting to '%s' cancelled", peer.c_str());
            return false;
        }
        if (ready > 0)
            break;
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return true;
        }
    }
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return true;
}

bool TCPConnectorImpl::DoConnectViaProxy(int socket, const std::pair<std::string, std::string>& endpoint)
{
    Net::Proxy proxy(endpoint.first, endpoint.second, m_proxySettings, m_proxyAuth, m_authEnabled, m_proxyTimeoutMs);
    std::string type = TextMember(m_proxySettings, obj::settings::type);
    if (type == proxy_type::socks4)
        return proxy.InitSOCKS4(socket);
    if (type == proxy_type::socks5)
        return proxy.InitSOCKS5(socket);
    if (type == proxy_type::http)
        return proxy.InitHTTP(socket);
    return false;
}

} }
