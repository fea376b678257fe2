// The proxies' replies, from any bytes: the pure readers fed in every split, and the
// handshakes themselves over a socket pair whose far end has sent the bytes and closed.
#include "Net/Proxy.h"
#include "Net/ProxyMessages.h"

#include <json/value.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace corvanti::Net;

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The header reader must end at the same place however the bytes are split.
void CheckHTTPReply(const uint8_t* data, size_t size, size_t piece)
{
    const char* text = reinterpret_cast<const char*>(data);
    ProxyMessages::HTTPConnectReply whole;
    size_t wholeTaken = whole.Feed(text, size);

    ProxyMessages::HTTPConnectReply split;
    size_t taken = 0;
    for (size_t at = 0; at < size && split.GetState() == ProxyMessages::HTTPConnectReply::Reading; at += piece) {
        size_t n = std::min(piece, size - at);
        size_t got = split.Feed(text + at, n);
        Require(got <= n, "took more than it was given");
        taken += got;
        if (got < n)
            break;
    }
    Require(taken == wholeTaken, "split and whole reads took different lengths");
    Require(split.GetState() == whole.GetState(), "split and whole reads ended differently");
    Require(split.Text() == whole.Text(), "split and whole reads kept different text");
    Require(split.Text().size() == taken, "the kept text is not what was taken");
    Require(std::memcmp(split.Text().data(), text, taken) == 0, "the kept text is not the input's start");
    Require(taken <= ProxyMessages::HTTPConnectReply::kMaxSize, "header past its limit");
    if (split.Succeeded())
        Require(split.GetState() == ProxyMessages::HTTPConnectReply::Complete, "success before the end");
}

// The SOCKS5 reply reader never asks for more than the largest reply.
void CheckSOCKS5Reply(const uint8_t* data, size_t size)
{
    uint8_t reply[4 + 1 + 255 + 2];
    size_t have = 0;
    for (;;) {
        int remaining = ProxyMessages::SOCKS5ReplyRemaining(reply, have);
        Require(remaining >= -1, "bad remaining count");
        if (remaining <= 0)
            break;
        Require(have + static_cast<size_t>(remaining) <= sizeof(reply), "reply past its buffer");
        if (have >= size)
            break;
        size_t n = std::min(static_cast<size_t>(remaining), size - have);
        std::memcpy(reply + have, data + have, n);
        have += n;
    }
    uint8_t method = 0;
    ProxyMessages::SOCKS5MethodAccepted(data, size, method);
}

// A whole handshake against a peer that sent exactly these bytes and closed. After an HTTP
// proxy's yes, every byte after its header must still be in the socket.
void CheckHandshake(uint8_t mode, const uint8_t* data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    while (written < size) {
        ssize_t w = send(pair[1], data + written, size - written, MSG_NOSIGNAL);
        if (w <= 0)
            break;
        written += static_cast<size_t>(w);
    }
    shutdown(pair[1], SHUT_WR);

    Json::Value settings;
    settings["dns"] = (mode & 4) != 0;
    Json::Value auth;
    auth["user"] = "user";
    auth["passwd"] = "password";
    Proxy proxy("127.0.0.1", "443", settings, auth, (mode & 8) != 0, 1000);
    bool ok = false;
    switch (mode % 3) {
    case 0: ok = proxy.InitSOCKS4(pair[0]); break;
    case 1: ok = proxy.InitSOCKS5(pair[0]); break;
    default: ok = proxy.InitHTTP(pair[0]); break;
    }
    if (ok && mode % 3 == 2) {
        ProxyMessages::HTTPConnectReply reply;
        size_t header = reply.Feed(reinterpret_cast<const char*>(data), written);
        std::string rest;
        char buffer[4096];
        ssize_t r;
        while ((r = recv(pair[0], buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            rest.append(buffer, static_cast<size_t>(r));
        Require(rest.size() == written - header, "the handshake took bytes past the header");
        Require(std::memcmp(rest.data(), data + header, rest.size()) == 0, "the bytes after the header changed");
    }
    close(pair[0]);
    close(pair[1]);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t mode = data[0];
    size_t piece = static_cast<size_t>(data[1] % 17) + 1;
    data += 2;
    size -= 2;
    CheckHTTPReply(data, size, piece);
    CheckSOCKS5Reply(data, size);
    CheckHandshake(mode, data, size);
    return 0;
}
