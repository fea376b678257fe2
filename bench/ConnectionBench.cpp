// Small commands through the message connection over anonymous-DH TLS on loopback, against a
// C++ peer that sends every frame straight back, beside a bare OpenSSL client doing the same
// request/echo loop with the same bytes against the same kind of peer.
//   *RoundTrip: one command in flight (latency; items/s is its inverse);
//   *Burst: 64 commands written back to back, then their 64 answers (messages per second).
#include "CoreLogLevel.h"
#include "Core/Semaphore.h"
#include "Core/WorkLoop.h"
#include "IO/SSLTransport.h"
#include "JSON/Connection.h"
#include "JSON/FrameCodec.h"
#include "SSL/SSL.h"

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both burst benchmarks share this count, so their items per second compare directly.
constexpr int kBurst = 64;

// What a "get_local_list_dev" request looks like on the wire.
Json::Value SmallCommand()
{
    Json::Value message;
    message["cmd"] = "get_local_list_dev";
    message["tag"] = "gui-0123456789abcdef-1797480000-42";
    return message;
}

// Turns off Nagle's algorithm, which can hold a small frame back until earlier data is
// acknowledged; that delay would swamp the round trip. The peer and both clients set it, since
// each side sends small frames.
void NoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// SSL_read may return fewer bytes than asked for, so this loops until n have come. False means
// that the link closed or failed, possibly after part of the data; n of 0 succeeds at once, so a
// frame with an empty body passes.
bool ReadAll(SSL* ssl, char* p, size_t n)
{
    while (n > 0) {
        const int r = SSL_read(ssl, p, static_cast<int>(n));
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool WriteAll(SSL* ssl, const char* p, size_t n)
{
    while (n > 0) {
        const int w = SSL_write(ssl, p, static_cast<int>(n));
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Accepts one anonymous-DH TLS connection on a free loopback port and writes every frame it
// reads straight back, until the client goes away.
class EchoPeer
{
public:
    EchoPeer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the kernel picks a free one, which getsockname then reads
        // back. Listening starts before the constructor returns, so a client may connect at once,
        // even before the thread reaches accept.
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~EchoPeer()
    {
        // Wakes an accept that no client ever answered. Once a client is connected, the thread
        // ends only when that client goes away, so declare the client after the peer: it is then
        // destroyed first and the join can finish.
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        const int fd = accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        NoDelay(fd);
        corvanti::SSL::Context context = corvanti::SSL::CreateContextDH();
        SSL* ssl = context ? SSL_new(context.get()) : nullptr;
        if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
            std::vector<char> frame;
            for (;;) {
                char header[4];
                if (!ReadAll(ssl, header, 4))
                    break;
                // The header holds the length of the body alone. A body of 60 bytes makes a frame
                // of 64, and header and body go back in one write.
                const uint32_t length = corvanti::JSON::FrameCodec::ReadLength(header);
                frame.assign(header, header + 4);
                frame.resize(4 + length);
                if (!ReadAll(ssl, frame.data() + 4, length) || !WriteAll(ssl, frame.data(), frame.size()))
                    break;
            }
            SSL_shutdown(ssl);
        }
        if (ssl)
            SSL_free(ssl);
        ERR_clear_error();
        close(fd);
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// Returns a connected socket that the caller has to close, or -1 with nothing left open.
int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    NoDelay(fd);
    return fd;
}

// The message connection to an echo peer, each echoed frame counted on the loop.
class ConnectionClient
{
public:
    explicit ConnectionClient(uint16_t port)
    {
        // The loop comes first because the connection delivers its callbacks on it. If the socket
        // or the transport fails, m_connection stays null and Ok() reports it.
        m_loop = corvanti::Core::WorkLoop::Create("wl:bench");
        m_loop->Launch(1);
        const int fd = Connect(port);
        corvanti::IO::Transport::Ptr transport =
            fd < 0 ? nullptr
                   : corvanti::IO::CreateSSLTransport("bench", fd, corvanti::SSL::CreateContextDH(), false, nullptr);
        if (!transport)
            return;
        m_connection = corvanti::JSON::Connection::Create(transport, "Bench", "bench-");
        // Any message that arrives counts as one answer, whatever it holds, because the peer only
        // echoes. Both callbacks keep this object's address, so it must stay in place while the
        // connection runs.
        m_connection->Launch([this](const std::string&, const std::string&, const Json::Value&) { m_answered.Signal(); },
                             [this](const boost::system::error_code&) { m_failed = true; }, m_loop);
    }
    ~ConnectionClient()
    {
        // The connection stops before the loop that serves it, and both stop before the semaphore
        // and the flag that the callbacks touch are destroyed.
        if (m_connection)
            m_connection->Terminate();
        m_loop->Terminate(true);
    }
    bool Ok() const { return m_connection && !m_failed; }
    // Needs a connection, so check Ok() first.
    bool Send(const Json::Value& message) { return m_connection->Send(message); }
    // Takes one answer from the count, so there must be one call for each message sent. Answers
    // that arrive before the call are kept.
    void WaitAnswer() { m_answered.Wait(); }

private:
    boost::shared_ptr<corvanti::Core::WorkLoop> m_loop;
    corvanti::JSON::Connection::Ptr m_connection;
    corvanti::Core::Semaphore m_answered;
    // Written by the error callback and read by the benchmark's thread, hence atomic.
    std::atomic<bool> m_failed{ false };
};

// A plain OpenSSL client writing and reading the same frames.
class BareClient
{
public:
    explicit BareClient(uint16_t port)
        : m_context(corvanti::SSL::CreateContextDH())
    {
        m_fd = Connect(port);
        if (m_fd < 0 || !m_context)
            return;
        m_ssl = SSL_new(m_context.get());
        // The handshake blocks until the peer has played its part. On failure the handle is freed
        // and set to null, so that Ok() and the destructor need only one test.
        if (SSL_set_fd(m_ssl, m_fd) != 1 || SSL_connect(m_ssl) != 1) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
    }
    ~BareClient()
    {
        if (m_ssl) {
            // Tells the peer that the session is over; its next read then fails and its thread
            // leaves the loop.
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        if (m_fd >= 0)
            close(m_fd);
        // OpenSSL keeps its error queue per thread, and later benchmarks run on this one, so
        // nothing may be left over for their calls.
        ERR_clear_error();
    }
    bool Ok() const { return m_ssl != nullptr; }
    bool Write(const std::vector<uint8_t>& frame)
    {
        return WriteAll(m_ssl, reinterpret_cast<const char*>(frame.data()), frame.size());
    }
    // Leaves only the body in the buffer, without the four header bytes. The buffer is resized
    // rather than replaced, so repeated answers of one size need no new allocation.
    bool Read(std::vector<char>& buffer)
    {
        char header[4];
        if (!ReadAll(m_ssl, header, 4))
            return false;
        buffer.resize(corvanti::JSON::FrameCodec::ReadLength(header));
        return ReadAll(m_ssl, buffer.data(), buffer.size());
    }

private:
    corvanti::SSL::Context m_context;
    int m_fd = -1;
    SSL* m_ssl = nullptr;
};

void ConnectionRoundTrip(benchmark::State& state)
{
    UseCoreLogLevel(static_cast<int>(state.range(0)));
    corvanti::SSL::Initialize();
    EchoPeer peer;
    ConnectionClient client(peer.Port());
    if (!client.Ok()) {
        state.SkipWithError("no connection to the echo peer");
        return;
    }
    const Json::Value message = SmallCommand();
    for (auto _ : state) {
        if (!client.Send(message)) {
            state.SkipWithError("send failed");
            break;
        }
        client.WaitAnswer();
    }
    state.SetItemsProcessed(state.iterations());
}

void BareRoundTrip(benchmark::State& state)
{
    corvanti::SSL::Initialize();
    EchoPeer peer;
    BareClient client(peer.Port());
    if (!client.Ok()) {
        state.SkipWithError("no TLS connection to the echo peer");
        return;
    }
    std::vector<uint8_t> frame;
    // Encoded once outside the loop, so the bare figure has no JSON work in it, while the
    // connection is handed the Json::Value on every round.
    corvanti::JSON::FrameCodec::Encode(SmallCommand(), frame);
    std::vector<char> answer;
    for (auto _ : state) {
        if (!client.Write(frame) || !client.Read(answer)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void ConnectionBurst(benchmark::State& state)
{
    UseCoreLogLevel(static_cast<int>(state.range(0)));
    corvanti::SSL::Initialize();
    EchoPeer peer;
    ConnectionClient client(peer.Port());
    if (!client.Ok()) {
        state.SkipWithError("no connection to the echo peer");
        return;
    }
    const Json::Value message = SmallCommand();
    for (auto _ : state) {
        // The answers may start to arrive while the later commands are still being sent; the
        // semaphore counts them until the waits below.
        for (int i = 0; i < kBurst; ++i)
            client.Send(message);
        for (int i = 0; i < kBurst; ++i)
            client.WaitAnswer();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BareBurst(benchmark::State& state)
{
    corvanti::SSL::Initialize();
    EchoPeer peer;
    BareClient client(peer.Port());
    if (!client.Ok()) {
        state.SkipWithError("no TLS connection to the echo peer");
        return;
    }
    std::vector<uint8_t> frame;
    corvanti::JSON::FrameCodec::Encode(SmallCommand(), frame);
    std::vector<char> answer;
    for (auto _ : state) {
        // Nothing is read until all 64 frames are written, so the unread echoes have to fit in the
        // socket buffers. A much larger burst could leave both sides blocked in their writes.
        for (int i = 0; i < kBurst; ++i)
            client.Write(frame);
        for (int i = 0; i < kBurst; ++i)
            client.Read(answer);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

} // namespace

// The connection's roads with the core log at the program's level (log:3, info) and off (log:0).
BENCHMARK(ConnectionRoundTrip)->ArgName("log")->Arg(3)->Arg(0)->UseRealTime()->MinTime(2.0);
// Real time, since most of a round trip is spent waiting for another thread. There is no log
// argument, as this road does not go through the message connection.
BENCHMARK(BareRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(ConnectionBurst)->ArgName("log")->Arg(3)->Arg(0)->UseRealTime()->MinTime(2.0);
BENCHMARK(BareBurst)->UseRealTime()->MinTime(2.0);
