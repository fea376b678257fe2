// The controller's road for one asynchronous command, from the call to its "command_result"
// event pulled from the queue (pulled directly, so that the callback's 10 ms debounce is not
// measured), against a C++ peer that answers every request at once, beside a bare OpenSSL
// round trip of the same frame over the same kind of link. (The events' memory is measured in
// EventQueueBench, whose heap accounting would weigh on these round trips.)
#include "CoreLogLevel.h"
#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "IO/SSLTransport.h"
#include "JSON/Connection.h"
#include "DllController.h"
#include "DllModel.h"
#include "JSON/FrameCodec.h"
#include "JSON/ValueText.h"
#include "SSL/SSL.h"
#include "Settings/Global.h"

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvanti::control::CDllController;
using corvanti::control::CDllModel;

// ---------------------------------------------------------------------------------------------
// The peer: plain blocking OpenSSL, one thread per link. It either echoes every frame as it
// came, or answers every request with {"cmd", "tag", "err": "OK"}; keep-alives come back.

bool ReadExact(SSL* ssl, char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        size_t n = 0;
        if (SSL_read_ex(ssl, data + done, size - done, &n) != 1)
            return false;
        done += n;
    }
    return true;
}

bool WriteAll(SSL* ssl, const void* data, size_t size)
{
    size_t n = 0;
    return size == 0 || (SSL_write_ex(ssl, data, size, &n) == 1 && n == size);
}

int Listen(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        std::abort();
    port = ntohs(address.sin_port);
    return fd;
}

class Peer
{
public:
    explicit Peer(bool answer)
        : m_answer(answer)
        , m_context(corvanti::SSL::CreateContextDH())
    {
        if (!m_context)
            std::abort();
        m_listener = Listen(m_port);
        m_acceptor = std::thread([this] { Accept(); });
    }

    ~Peer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_acceptor.join();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (int fd : m_sockets)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& link : m_links)
            link.join();
    }

    uint16_t Port() const { return m_port; }

private:
    void Accept()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> lock(m_lock);
            m_sockets.push_back(fd);
            m_links.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        SSL* ssl = SSL_new(m_context.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::vector<char> body;
            for (;;) {
                char header[4];
                if (!ReadExact(ssl, header, sizeof header))
                    break;
                const uint32_t length = corvanti::JSON::FrameCodec::ReadLength(header);
                if (length == 0) {
                    if (!WriteAll(ssl, header, sizeof header))
                        break;
                    continue;
                }
                body.resize(length);
                if (!ReadExact(ssl, body.data(), length))
                    break;
                if (!m_answer) {
                    std::vector<char> frame(header, header + sizeof header);
                    frame.insert(frame.end(), body.begin(), body.end());
                    if (!WriteAll(ssl, frame.data(), frame.size()))
                        break;
                    continue;
                }
                Json::Value request;
                corvanti::JSON::FrameCodec::Decode(body.data(), body.size(), request);
                if (!request.isObject() || request.isMember("err"))
                    continue;
                Json::Value answer(Json::objectValue);
                answer["cmd"] = request["cmd"];
                answer["tag"] = request["tag"];
                answer["err"] = "OK";
                std::vector<uint8_t> frame;
                if (!corvanti::JSON::FrameCodec::Encode(answer, frame) || !WriteAll(ssl, frame.data(), frame.size()))
                    break;
            }
        }
        SSL_free(ssl);
        ERR_clear_error();
        ::close(fd);
    }

    const bool m_answer;
    corvanti::SSL::Context m_context;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_links;
};

double Min(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

long ContextSwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Counts the process's context switches over the benchmark's loop, per iteration.
class SwitchCounter
{
public:
    explicit SwitchCounter(benchmark::State& state) : m_state(state), m_start(ContextSwitches()) {}
    ~SwitchCounter()
    {
        m_state.counters["csw_per_op"] =
            benchmark::Counter(static_cast<double>(ContextSwitches() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    const long m_start;
};

// The frame of a request like the controller's "connect_remote_dev".
std::vector<uint8_t> ConnectFrame()
{
    Json::Value message(Json::objectValue);
    message["cmd"] = "connect_remote_dev";
    message["tag"] = "gui-node-local-1700000000-42";
    message["devid"] = "dev-1";
    message["nid_client"] = "node-local";
    message["nid_server"] = "node-remote";
    message["zip"] = "lz4";
    message["restore"] = true;
    std::vector<uint8_t> frame;
    corvanti::JSON::FrameCodec::Encode(message, frame);
    return frame;
}

void BareTlsRoundTrip(benchmark::State& state)
{
    corvanti::SSL::Initialize();
    Peer peer(false);
    corvanti::SSL::Context context = corvanti::SSL::CreateContextDH();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(peer.Port());
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    SSL* ssl = SSL_new(context.get());
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1)
        std::abort();
    const std::vector<uint8_t> frame = ConnectFrame();
    std::vector<char> reply(frame.size());
    SwitchCounter switches(state);
    for (auto _ : state) {
        if (!WriteAll(ssl, frame.data(), frame.size()) || !ReadExact(ssl, reply.data(), reply.size()))
            std::abort();
    }
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
}

// The layers below the controller alone: a tagged request over the message connection, whose
// reply reaches a callback on a work loop, against the same peer.
void ConnectionRequestRoundTrip(benchmark::State& state)
{
    UseCoreLogLevel(static_cast<int>(state.range(0)));
    corvanti::SSL::Initialize();
    Peer peer(true);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(peer.Port());
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    corvanti::IO::Transport::Ptr transport =
        corvanti::IO::CreateSSLTransport("bench", fd, corvanti::SSL::CreateContextDH(), false, nullptr);
    if (!transport)
        std::abort();
    boost::shared_ptr<corvanti::Core::WorkLoop> loop = corvanti::Core::WorkLoop::Create("wl:bench");
    loop->Launch(1);
    std::shared_ptr<corvanti::JSON::Connection> connection =
        corvanti::JSON::Connection::Create(transport, "Daemon", "bench-");
    connection->Launch([](const std::string&, const std::string&, const Json::Value&) {},
                       [](const boost::system::error_code&) {}, loop);
    Json::Value message(Json::objectValue);
    message["cmd"] = "connect_remote_dev";
    message["devid"] = "dev-1";
    message["nid_client"] = "node-local";
    message["nid_server"] = "node-remote";
    message["zip"] = "lz4";
    message["restore"] = true;
    std::atomic<int> done{ 0 };
    SwitchCounter switches(state);
    for (auto _ : state) {
        const int before = done.load();
        connection->Request(message, [&done](const Json::Value&) { ++done; },
                            [](const std::string&, const Json::Value&) { std::abort(); });
        while (done.load() == before)
            std::this_thread::yield();
    }
    connection->Terminate();
    loop->Terminate(true);
}

// Points the controller at the peer through the global settings.
void UsePeer(uint16_t port)
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/corvanti-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        folder = pattern;
        ::setenv("CORVANTI_PREFERENCES_DIR", folder.c_str(), 1);
    }
    const std::string path = folder + "/" + corvanti::Settings::Global::Domain() + ".json";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        std::abort();
    std::fprintf(file, "{\"gui_host\": \"127.0.0.1\", \"gui_port\": \"%u\"}", static_cast<unsigned>(port));
    std::fclose(file);
}

// The start waits for its first link check a moment only: the link, or an abort after 10 s.
void WaitForLink(const CDllController& controller)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!controller.GetConnection()) {
        if (std::chrono::steady_clock::now() > deadline)
            std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Pulls events until the "command_result" of id has come.
void PullResult(CDllController& controller, int id)
{
    for (;;) {
        Json::Value event;
        while (controller.GetNextEventAsJson(event)) {
            if (event["id_cmd"].isInt() && event["id_cmd"].asInt() == id) {
                if (event["status"] != "finished")
                    std::abort();
                return;
            }
        }
        std::this_thread::yield();
    }
}

void ControllerConnectRoundTrip(benchmark::State& state)
{
    UseCoreLogLevel(static_cast<int>(state.range(0)));
    Peer peer(true);
    UsePeer(peer.Port());
    std::shared_ptr<CDllModel> model = CDllModel::Create();
    std::shared_ptr<CDllController> controller = CDllController::Create();
    controller->SetModel(model);
    controller->EnableEventsQueue(true);
    controller->Start();
    WaitForLink(*controller);
    // Given parameters: the defaults would be read from the settings file at every call.
    Json::Value parameters(Json::objectValue);
    parameters["compress"] = "bestspeed";
    parameters["reconnect"] = "true";
    // The status event of the start and the answer to "get_proxy_settings" are out of the way.
    Json::Value proxy;
    controller->GetProxySettingsSync(proxy, 5000);
    controller->GetEvents(-1);
    SwitchCounter switches(state);
    for (auto _ : state) {
        const int id = controller->ConnectDeviceAsync("node-remote", "dev-1", parameters, -1);
        if (id <= 0)
            std::abort();
        PullResult(*controller, id);
    }
    controller->Stop();
}

// The controller linked to the peer and left alone: the context switches of the whole process
// (library and in-process peer; the sleeping benchmark thread's own taken out) per second. The
// keep-alive (a ping every 10 s, its answer) is all that should wake anything.
void ControllerAtRest(benchmark::State& state)
{
    UseCoreLogLevel(3);
    Peer peer(true);
    UsePeer(peer.Port());
    std::shared_ptr<CDllModel> model = CDllModel::Create();
    std::shared_ptr<CDllController> controller = CDllController::Create();
    controller->SetModel(model);
    controller->EnableEventsQueue(true);
    controller->Start();
    WaitForLink(*controller);
    Json::Value proxy;
    controller->GetProxySettingsSync(proxy, 5000);
    controller->GetEvents(-1);
    const auto seconds = std::chrono::seconds(state.range(0));
    double perSecond = 0;
    for (auto _ : state) {
        rusage own{};
        ::getrusage(RUSAGE_THREAD, &own);
        const long ownBefore = own.ru_nvcsw + own.ru_nivcsw;
        const long before = ContextSwitches();
        std::this_thread::sleep_for(seconds);
        ::getrusage(RUSAGE_THREAD, &own);
        const long others = ContextSwitches() - before - (own.ru_nvcsw + own.ru_nivcsw - ownBefore);
        perSecond = static_cast<double>(others) / static_cast<double>(state.range(0));
    }
    state.counters["wakeups_per_s"] = perSecond;
    controller->Stop();
}

}

// The three roads are compared side by side: run with --benchmark_enable_random_interleaving=true
// so that their rounds alternate and share the machine's load; each reports its rounds' min and
// median, and the context switches of the whole process (peer included) per round trip. The
// library's roads run with the core log at the program's level (log:3, info) and off (log:0).
// The main figure is taken on one core (taskset -c N): on several, each hand-over between
// threads may wait for an idle core to wake, which swings the times more than the code does.
BENCHMARK(BareTlsRoundTrip)->UseRealTime()->MinTime(0.5)->Repetitions(35)->ComputeStatistics("min", Min);
BENCHMARK(ConnectionRequestRoundTrip)->ArgName("log")->Arg(3)->Arg(0)->UseRealTime()->MinTime(0.5)->Repetitions(35)->ComputeStatistics("min", Min);
BENCHMARK(ControllerConnectRoundTrip)->ArgName("log")->Arg(3)->Arg(0)->UseRealTime()->MinTime(0.5)->Repetitions(35)->ComputeStatistics("min", Min);
// At rest: run alone (--benchmark_filter=ControllerAtRest); one round of 60 s.
BENCHMARK(ControllerAtRest)->Arg(60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
