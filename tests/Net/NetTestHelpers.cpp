/*
 * Gives network tests their sockets, proxy settings and bounded waits. Connections run through
 * ConnectAndWait, which hands back what the connector's callback reported; Listener and
 * RefusingPort supply loopback peers that accept, ignore or refuse. Waits are measured against a
 * steady-clock deadline, so changes of the wall clock do not stretch them. The proxy functions
 * write settings shared by the whole process, so a test that calls SetProxy should end with
 * ClearProxy.
 */
#include "NetTestHelpers.h"

#include "Core/Semaphore.h"
#include "Core/Tools.h"
#include "Settings/Network.h"

#include "GlobalSettingsFile.h"

#include <json/writer.h>

#include <arpa/inet.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace corvanti { namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Parts of a millisecond
// are cut off, so 0.4 ms left already counts as expired.
int MillisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point After(double seconds)
{
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put everything on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

}

int CurrentThreadId()
{
    // This is the kernel's id, the one that names the thread's directory under /proc/self/task;
    // std::thread::id cannot be used for that.
    return static_cast<int>(syscall(SYS_gettid));
}

bool WaitForThreadEnd(int threadId, double seconds)
{
    const std::string task = "/proc/self/task/" + std::to_string(threadId);
    Clock::time_point deadline = After(seconds);
    // The directory vanishes when the thread has ended. An id of 0 means that no thread was
    // recorded, and the function returns true without waiting.
    while (threadId > 0 && access(task.c_str(), F_OK) == 0) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Connected ConnectAndWait(const std::shared_ptr<Net::TCPConnector>& connector, Net::TCPConnector::Endpoints endpoints,
                         double seconds)
{
    // Shared with the callback, which may still run after the wait below has timed out and this
    // function has returned.
    struct Shared
    {
        std::mutex lock;
        Connected result;
        Core::Semaphore done;
    };
    auto shared = std::make_shared<Shared>();
    bool started = connector->Connect(std::move(endpoints), [shared](int socket, std::string peer) {
        {
            std::lock_guard<std::mutex> lock(shared->lock);
            shared->result.called = true;
            shared->result.calls += 1;
            // The descriptor passes to the caller through the result, and the caller has to close
            // it.
            shared->result.socket = socket;
            shared->result.peer = peer;
            shared->result.threadName = Core::Tools::GetThreadName();
            shared->result.thread = std::this_thread::get_id();
            shared->result.threadId = CurrentThreadId();
        }
        shared->done.Signal();
    });
    // A refused start and a timeout look the same to the caller: "called" is false and the socket
    // is 0.
    if (!started || !shared->done.Wait(static_cast<long long>(seconds * 1000)))
        return Connected();
    connector->Terminate();
    // Copied after Terminate, so "calls" also includes a second callback that arrived up to then.
    std::lock_guard<std::mutex> lock(shared->lock);
    return shared->result;
}

Connected ConnectAndWait(Net::TCPConnector::Proxy mode, const std::string& host, const std::string& port,
                         double seconds)
{
    Net::TCPConnector::Endpoints endpoints;
    endpoints.push(std::make_pair(host, port));
    return ConnectAndWait(Net::TCPConnector::Create(mode), std::move(endpoints), seconds);
}

Listener::Listener(bool accepting, int backlog, bool ipv6)
{
    // Close-on-exec keeps the port from staying open in child processes that tests start.
    m_fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed storage leaves the port at 0, which makes bind pick a free one; getsockname below
    // reads back which. The storage type is large enough for both address families.
    sockaddr_storage storage = {};
    socklen_t length;
    if (ipv6) {
        sockaddr_in6* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        sockaddr_in* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    bind(m_fd, reinterpret_cast<sockaddr*>(&storage), length);
    listen(m_fd, backlog);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length);
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    // Without a thread the pipe is never created and connections stay in the backlog. The
    // destructor tells the two modes apart by whether the thread is joinable.
    if (accepting && pipe2(m_wake, O_CLOEXEC) == 0)
        m_thread = std::thread(&Listener::Run, this);
}

Listener::~Listener()
{
    if (m_thread.joinable()) {
        // The byte ends the poll without a timeout in Run. The pipe may only be closed after the
        // join, as the thread polls it until then.
        char byte = 0;
        (void)!write(m_wake[1], &byte, 1);
        m_thread.join();
        close(m_wake[0]);
        close(m_wake[1]);
    }
    // The thread is gone by now, so the list can be read without the lock.
    for (int fd : m_connections)
        close(fd);
    close(m_fd);
}

void Listener::Run()
{
    for (;;) {
        pollfd entries[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // An interrupted poll comes back negative and is simply repeated with fresh entries.
        if (poll(entries, 2, -1) < 0)
            continue;
        // Checked before the listening socket, so a stop request wins over connections that are
        // still waiting.
        if (entries[1].revents)
            return;
        int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_lock);
        // The descriptor is stored before the count goes up, so whoever sees a count of n + 1
        // finds entry n in the list.
        m_connections.push_back(fd);
        m_accepted += 1;
    }
}

bool Listener::WaitAccepted(int count, double seconds) const
{
    Clock::time_point deadline = After(seconds);
    while (m_accepted.load() < count) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int Listener::Connection(size_t n, double seconds) const
{
    // Index 0 needs one accepted connection, index 1 needs two. The descriptor returned still
    // belongs to the listener, which closes it in its destructor.
    if (!WaitAccepted(static_cast<int>(n + 1), seconds))
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connections[n];
}

RefusingPort::RefusingPort()
{
    // Bound but never passed to listen, so the kernel itself refuses connections while the port
    // stays reserved.
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    close(m_fd);
}

void SetProxy(const Json::Value& settings, const Json::Value& auth)
{
    testing::GlobalSettingsFile& file = testing::GlobalSettingsFile::Instance();
    // A string value is stored as it stands, which lets a test write text that is not a JSON
    // object; other values are written as compact JSON.
    file.Set(Settings::Network::Key::proxy_settings, settings.isString() ? settings.asString() : Compact(settings));
    // Credentials left from an earlier call would otherwise apply to this proxy too.
    if (auth.isNull())
        file.Remove(Settings::Network::Key::proxy_auth);
    else
        file.Set(Settings::Network::Key::proxy_auth, auth.isString() ? auth.asString() : Compact(auth));
}

void ClearProxy()
{
    testing::GlobalSettingsFile::Instance().Remove(Settings::Network::Key::proxy_settings);
    testing::GlobalSettingsFile::Instance().Remove(Settings::Network::Key::proxy_auth);
}

Json::Value ProxyObject(const std::string& type, uint16_t port, bool dns)
{
    Json::Value settings;
    settings["enabled"] = true;
    settings["type"] = type;
    settings["host"] = "127.0.0.1";
    // Stored as text, for example "1080" rather than the number 1080.
    settings["port"] = std::to_string(port);
    settings["dns"] = dns;
    return settings;
}

Json::Value AuthObject(const std::string& user, const std::string& password, bool enabled)
{
    Json::Value auth;
    auth["enabled"] = enabled;
    auth["user"] = user;
    auth["passwd"] = password;
    return auth;
}

std::string ReadSome(int fd, size_t n, double seconds)
{
    Clock::time_point deadline = After(seconds);
    std::string data;
    while (data.size() < n) {
        pollfd entry = {fd, POLLIN, 0};
        // Recomputed on each pass, so a peer that sends one byte at a time cannot extend the total
        // wait.
        int left = MillisecondsLeft(deadline);
        if (left == 0 || poll(&entry, 1, left) <= 0)
            break;
        char buffer[4096];
        // Asks for no more than is still missing, so bytes after the first n stay in the socket
        // for the next reader.
        ssize_t r = recv(fd, buffer, std::min(sizeof(buffer), n - data.size()), MSG_DONTWAIT);
        if (r <= 0)
            break;
        data.append(buffer, static_cast<size_t>(r));
    }
    return data;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE and end the whole test
        // process. A send may take only part of the data, so the next one continues at "done".
        ssize_t w = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

} }
