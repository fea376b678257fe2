// The transport over TLS on loopback beside a bare OpenSSL client/server pair (blocking
// sockets, one thread each end, same cipher): bulk throughput one way, and round trips of
// 32-byte messages echoed by the far end. The bare pair is the physical limit here.
#include "IO/SSLTransport.h"
#include "SSL/SSL.h"

#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using corvanti::IO::Transport;

namespace {

constexpr size_t kChunk = 65536;
// A whole multiple of kChunk: 16777216 / 65536 = 256 chunks, so the send loops stop at exactly
// kBulk bytes and the receivers can wait for that exact count.
constexpr size_t kBulk = 16 * 1024 * 1024;
constexpr size_t kMessage = 32;

// Makes both ends of a loopback connection in one thread. That works because the kernel completes
// the connect against the listen backlog before accept is called.
bool TcpPair(int& client, int& server)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is left at 0, so bind picks a free one and getsockname writes it back into address
    // for the connect below.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return false;
    }
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    server = connected ? ::accept(listener, nullptr, nullptr) : -1;
    ::close(listener);
    // Without TCP_NODELAY the kernel could hold back a small message until earlier data is
    // acknowledged, and the round trips would measure that delay.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return server >= 0;
}

bool TransportPair(Transport::Ptr& a, Transport::Ptr& b)
{
    corvanti::SSL::Initialize();
    int client = -1;
    int server = -1;
    if (!TcpPair(client, server))
        return false;
    // The two ends are created on separate threads at the same time, so neither has to be finished
    // before the other one starts.
    std::thread acceptor([&] {
        b = corvanti::IO::CreateSSLTransport("bench-b", server, corvanti::SSL::CreateContextDH(), true, nullptr);
    });
    a = corvanti::IO::CreateSSLTransport("bench-a", client, corvanti::SSL::CreateContextDH(), false, nullptr);
    // The join comes before b is read, since the other thread writes it.
    acceptor.join();
    return a && b;
}

// Two blocking OpenSSL connections, the same cipher as the transport's.
struct BarePair
{
    SSL* client = nullptr;
    SSL* server = nullptr;
    corvanti::SSL::Context context;

    bool Open()
    {
        corvanti::SSL::Initialize();
        int clientFd = -1;
        int serverFd = -1;
        // Both ends share this one context, which gives them the same settings.
        context = corvanti::SSL::CreateContextDH();
        if (!context || !TcpPair(clientFd, serverFd))
            return false;
        client = SSL_new(context.get());
        server = SSL_new(context.get());
        SSL_set_fd(client, clientFd);
        SSL_set_fd(server, serverFd);
        int accepted = 0;
        // SSL_accept on a blocking socket waits for the client's handshake messages, so it needs
        // its own thread while this one runs SSL_connect.
        std::thread acceptor([&] { accepted = SSL_accept(server); });
        const int connected = SSL_connect(client);
        acceptor.join();
        return accepted == 1 && connected == 1;
    }
    ~BarePair()
    {
        for (SSL* ssl : { client, server }) {
            if (!ssl)
                continue;
            // The descriptor is read before SSL_free destroys the object that knows it. SSL_set_fd
            // leaves the socket to its caller, so it is closed here separately.
            const int fd = SSL_get_fd(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
    }
};

// Returns true only when all n bytes were handed over. An error or a closed connection gives
// false, possibly after part of the data went out.
bool WriteAll(SSL* ssl, const char* data, size_t n)
{
    while (n > 0) {
        const int w = SSL_write(ssl, data, static_cast<int>(n));
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(SSL* ssl, char* data, size_t n)
{
    while (n > 0) {
        // One SSL_read returns at most the rest of one TLS record, which holds up to 16384 bytes,
        // so a larger read needs several turns.
        const int r = SSL_read(ssl, data, static_cast<int>(n));
        if (r <= 0)
            return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Counts received bytes and wakes the benchmark thread when a target is reached.
struct Arrivals
{
    std::mutex lock;
    std::condition_variable changed;
    // The total since the start, never reset: callers raise their target each iteration instead.
    size_t got = 0;
    bool failed = false;

    // Called from the receive callbacks. The first error sticks, so a waiter is released even if
    // no more bytes come.
    void Add(size_t n, int err)
    {
        std::lock_guard<std::mutex> guard(lock);
        got += n;
        failed = failed || err != 0;
        changed.notify_all();
    }
    bool WaitFor(size_t target)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The condition is checked before sleeping, so bytes that arrived before the call are not
        // missed. A failure gives false even if the target was reached.
        changed.wait(guard, [&] { return got >= target || failed; });
        return !failed;
    }
};

void KeepReceiving(const Transport::Ptr& t, Arrivals* arrivals)
{
    // Each successful receive posts the next one from its own callback, and an error ends the
    // chain. The callback holds t, which keeps the transport alive while a receive is pending, but
    // arrivals is a plain pointer and must outlive the chain.
    t->Recv(kChunk, [t, arrivals](const char*, size_t n, int err) {
        arrivals->Add(n, err);
        if (err == 0)
            KeepReceiving(t, arrivals);
    });
}

void BM_TransportBulk(benchmark::State& state)
{
    Transport::Ptr a;
    Transport::Ptr b;
    if (!TransportPair(a, b)) {
        state.SkipWithError("no link");
        return;
    }
    Arrivals arrivals;
    KeepReceiving(b, &arrivals);
    const std::string chunk(kChunk, 'b');
    size_t target = 0;
    for (auto _ : state) {
        for (size_t sent = 0; sent < kBulk; sent += kChunk)
            a->Send(chunk.data(), chunk.size(), Transport::OnSent());
        // The target is cumulative like got: 16 MiB after the first iteration, 32 MiB after the
        // second. The iteration ends when the far end has received everything, not when the sends
        // were queued.
        target += kBulk;
        if (!arrivals.WaitFor(target)) {
            state.SkipWithError("receive failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulk));
    a->Shutdown();
    b->Shutdown();
}

void BM_BareBulk(benchmark::State& state)
{
    BarePair pair;
    if (!pair.Open()) {
        state.SkipWithError("no link");
        return;
    }
    const std::string chunk(kChunk, 'b');
    std::string buffer(kChunk, '\0');
    for (auto _ : state) {
        // Writing and reading must overlap: 16 MiB does not fit the socket buffers, so a writer on
        // this thread would block before the reading began.
        std::thread writer([&] {
            for (size_t sent = 0; sent < kBulk; sent += kChunk)
                WriteAll(pair.client, chunk.data(), chunk.size());
        });
        // Can start from zero each time, because the writer sends exactly kBulk bytes and nothing
        // is left over for the next iteration.
        size_t got = 0;
        while (got < kBulk) {
            const int r = SSL_read(pair.server, &buffer[0], static_cast<int>(buffer.size()));
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        writer.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulk));
}

// The far end answers every message with the same bytes, from its receive callback.
void Echo(const Transport::Ptr& t)
{
    t->RecvExact(kMessage, [t](const char* data, size_t n, int err) {
        if (err != 0)
            return;
        t->Send(data, n, Transport::OnSent());
        // The next receive is posted only after the reply was passed on, so the far end handles
        // one message at a time.
        Echo(t);
    });
}

void BM_TransportRoundTrip(benchmark::State& state)
{
    Transport::Ptr a;
    Transport::Ptr b;
    if (!TransportPair(a, b)) {
        state.SkipWithError("no link");
        return;
    }
    Echo(b);
    Arrivals arrivals;
    const std::string message(kMessage, 'm');
    size_t target = 0;
    for (auto _ : state) {
        // The receive is posted before the message is sent, so a fast reply already finds it
        // waiting.
        a->RecvExact(kMessage, [&arrivals](const char*, size_t n, int err) { arrivals.Add(n, err); });
        a->Send(message.data(), message.size(), Transport::OnSent());
        target += kMessage;
        if (!arrivals.WaitFor(target)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    a->Shutdown();
    b->Shutdown();
}

void BM_BareRoundTrip(benchmark::State& state)
{
    BarePair pair;
    if (!pair.Open()) {
        state.SkipWithError("no link");
        return;
    }
    std::thread echo([&] {
        char buffer[kMessage];
        // All the work is in the condition: the loop runs until a read or a write fails.
        while (ReadAll(pair.server, buffer, kMessage) && WriteAll(pair.server, buffer, kMessage)) {
        }
    });
    const std::string message(kMessage, 'm');
    char reply[kMessage];
    for (auto _ : state) {
        WriteAll(pair.client, message.data(), message.size());
        ReadAll(pair.client, reply, kMessage);
    }
    // Ending the client's side ends the echo loop.
    ::shutdown(SSL_get_fd(pair.client), SHUT_RDWR);
    // Joined before pair goes out of scope, since the echo thread still uses pair.server until its
    // read fails.
    echo.join();
}

}

// Wall time is used because much of the work runs on other threads, which the CPU time of the
// benchmark thread would leave out.
BENCHMARK(BM_TransportBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransportRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
