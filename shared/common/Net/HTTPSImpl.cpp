/*
 * Runs one signed form POST over TLS, from connecting to the final callback. A caller adds the
 * timestamp and then the signature to the fields, makes the request with POST and starts it with
 * Launch, which has the connector pass the socket to Worker. Worker lets Exchange fill an Outcome
 * and then calls one of the two callbacks. The fields and time limits are fixed at construction,
 * and the function given to the connector keeps the request alive until Worker returns. The
 * transport's receives are asynchronous; Receive turns each into a wait with a limit.
 */
#include "Net/HTTPSImpl.h"

#include "Core/Logging.h"
#include "Core/Semaphore.h"
#include "Core/Tools.h"
#include "IO/Protocol.h"
#include "IO/SSLTransport.h"
#include "Net/HTTPReply.h"
#include "Net/TCPConnector.h"
#include "Platform/Platform.h"
#include "SSL/SSL.h"
#include "Settings/Network.h"

#include <boost/make_shared.hpp>
#include <openssl/evp.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace corvanti { namespace Net {

namespace {

// What one receive of the transport delivered. The callback may come after the worker has
// stopped waiting, so the state belongs to both of them.
struct Received
{
    std::mutex lock;
    bool done = false;
    int error = 0;
    std::string data;
    Core::Semaphore signal;
};

// Runs one receive and waits for it at most timeoutMs: 0 and the bytes, or the error
// (ETIMEDOUT when the time ran out).
int Receive(const std::function<bool(IO::Transport::OnRecv)>& start, long timeoutMs, std::string& data)
{
    std::shared_ptr<Received> state = std::make_shared<Received>();
    bool accepted = start([state](const char* bytes, size_t size, int error) {
        {
            std::lock_guard<std::mutex> lock(state->lock);
            state->done = true;
            state->error = error;
            state->data.assign(bytes, size);
        }
        // Signalled after the inner block has released the lock, so the woken waiter can take it
        // at once.
        state->signal.Signal();
    });
    // A refused start is reported as EPIPE without waiting for a signal.
    if (!accepted)
        return EPIPE;
    if (!state->signal.Wait(static_cast<long long>(timeoutMs)))
        return ETIMEDOUT;
    // Bytes delivered together with an error are handed over too, so the caller must look at the
    // code before the data.
    std::lock_guard<std::mutex> lock(state->lock);
    data.swap(state->data);
    return state->error;
}

// Callers get one of two texts, "@timeout" for ETIMEDOUT and "error" for every other code; the
// number itself goes to the log in Exchange.
std::string ErrorText(int code)
{
    return code == ETIMEDOUT ? "@timeout" : "error";
}

}

// What Exchange hands to Worker: either response is true and status and body hold the reply, or
// error holds the text for OnError.
struct HTTPSImpl::Outcome
{
    bool response = false;
    unsigned int status = 0;
    std::string body;
    std::string error;
};

HTTPS::~HTTPS() = default;

boost::shared_ptr<HTTPS> HTTPS::POST(const std::string& host, const std::string& port, const std::string& path,
                                     const Params& params)
{
    return boost::make_shared<HTTPSImpl>(HTTPSImpl::RequestType::POST, host, port, path, params);
}

void HTTPS::AddSignature(Params& params)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = digest && EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) == 1;
    // Only the values enter the digest, back to back and not yet URL-encoded; FormBody encodes
    // them later. Reordering the fields after signing would leave a token that no longer matches
    // them.
    for (const auto& field : params) {
        if (ok)
            ok = EVP_DigestUpdate(digest.get(), field.second.data(), field.second.size()) == 1;
    }
    std::string key = Settings::Network::WebSigningKey();
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestUpdate(digest.get(), key.data(), key.size()) == 1
         && EVP_DigestFinal_ex(digest.get(), bytes, &size) == 1;
    // On failure params keeps its fields and gets no token.
    if (!ok) {
        log.Error("Failed to compute the signature");
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned int i = 0; i < size; ++i) {
        // High half of the byte first: 0x3F becomes "3f", so the 16 bytes of an MD5 give 32
        // characters.
        token.push_back(kHex[bytes[i] >> 4]);
        token.push_back(kHex[bytes[i] & 0x0F]);
    }
    params.push_back(std::make_pair(std::string(IO::Protocol::HTTPS::param::token), token));
}

std::string HTTPS::GetTimestamp()
{
    char text[32];
    std::snprintf(text, sizeof(text), "%ld", static_cast<long>(std::time(nullptr)));
    return text;
}

std::string URLEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // A byte takes three characters at worst, so the appends below never reallocate.
    out.reserve(text.size() * 3);
    // Unsigned, because a negative char would give a negative index into kHex; byte 0xE9 becomes
    // "%E9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
            || c == '-') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// The limits are read once here, so a later change of the settings does not reach a request that
// already exists.
HTTPSImpl::HTTPSImpl(RequestType type, const std::string& host, const std::string& port, const std::string& path,
                     const Params& params)
    : m_type(type), m_host(host), m_port(port), m_path(path), m_params(params),
      m_connectTimeoutMs(Settings::Network::ConnectTimeoutMs()),
      m_headerTimeoutMs(Settings::Network::HTTPSHeaderTimeoutMs()),
      m_bodyTimeoutMs(Settings::Network::HTTPSBodyTimeoutMs())
{
}

HTTPSImpl::~HTTPSImpl()
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug(": destroy.");
}

bool HTTPSImpl::Launch(OnResponse onResponse, OnError onError)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    // A second launch would replace the callbacks while the worker may be using them.
    if (m_launched) {
        log.Error("The request was launched already");
        return false;
    }
    // The worker holds the request until it returns.
    boost::shared_ptr<HTTPSImpl> self = weak_from_this().lock();
    std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::ProxyWhenEnabled);
    // self is null when no shared_ptr owns the object; nothing would then keep the request alive
    // for the worker.
    if (!self || !connector) {
        log.Error("Unable to create TCPConnector");
        return false;
    }
    // Stored before Connect, because Worker may already run on the connector's thread before
    // Connect returns.
    m_onResponse = std::move(onResponse);
    m_onError = std::move(onError);
    m_launched = true;
    if (!connector->Connect(m_host, m_port, [self](int socket, std::string peer) { self->Worker(socket, peer); })) {
        log.Error("Unable to create TCPConnector");
        // After a failed start the request may be launched again.
        m_launched = false;
        return false;
    }
    return true;
}

void HTTPSImpl::Terminate()
{
}

std::string HTTPSImpl::FormBody(const Params& params)
{
    std::string body;
    bool first = true;
    for (const auto& field : params) {
        if (!first)
            body += "&";
        first = false;
        // Names and values are encoded before they are joined, so an "&" or "=" inside one cannot
        // split a pair: a = "1 2" and b = "x&y" give "a=1+2&b=x%26y".
        body += URLEncode(field.first) + "=" + URLEncode(field.second);
    }
    return body;
}

std::string HTTPSImpl::RequestText() const
{
    // Built first, because Content-Length counts the encoded bytes and stands ahead of them in the
    // text.
    std::string body = FormBody(m_params);
    std::string text;
    const char* method = m_type == RequestType::POST ? "POST" : "";
    text += std::string(method) + " " + m_path + " HTTP/1.1\r\n";
    text += "Host: " + m_host + "\r\n";
    text += "Accept: */*\r\n";
    text += "User-Agent: " + Platform::GetUserAgent() + "\r\n";
    text += "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n";
    text += "\r\n";
    // The closing CR LF is not part of the body and not counted in Content-Length.
    text += body + "\r\n";
    return text;
}

void HTTPSImpl::Worker(SOCKET socket, std::string peer)
{
    Core::Tools::SetThreadName(("https:[" + m_host + "]:" + m_port).c_str());
    Outcome outcome;
    Exchange(socket, peer, outcome);
    // Callbacks run after the transport is down, so none of its threads is still busy.
    if (outcome.response) {
        // Calling an empty boost::function throws, so a caller may leave out either callback.
        if (m_onResponse)
            m_onResponse(outcome.status, outcome.body);
    } else if (m_onError) {
        m_onError(outcome.error);
    }
}

void HTTPSImpl::Exchange(SOCKET socket, const std::string& peer, Outcome& outcome)
{
    Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
    // A failed connect arrives through the same callback, with a socket of 0 or less.
    if (socket <= 0) {
        outcome.error = "Failed to connect to: " + peer;
        return;
    }
    log.Debug("Connected to: %s", peer.c_str());

    IO::Transport::Ptr transport;
    SSL::Context context = SSL::CreateContext(std::string(), m_host);
    if (context)
        transport = IO::CreateSSLTransport(peer, socket, context, false, nullptr, static_cast<int>(m_connectTimeoutMs));
    context.reset();
    if (!transport) {
        // No transport exists to end the connection, so the socket is closed here.
        close(socket);
        outcome.error = "Failed to create SSL Transport";
        return;
    }

    std::string request = RequestText();
    int sent = transport->Send(request.data(), request.size());
    std::string header;
    int code = 0;
    // A failed or partial send skips the receive; code stays 0 and header empty, so it is reported
    // as "Empty response".
    if (sent > 0 && static_cast<size_t>(sent) == request.size()) {
        code = Receive([&](IO::Transport::OnRecv onRecv) { return transport->RecvUntilChars("\r\n\r\n", onRecv); },
                       m_headerTimeoutMs, header);
    }

    HTTPReply reply;
    HTTPReply::Result parsed = HTTPReply::Ok;
    // Tested from the transport upwards: Parse runs inside the third condition, only on a header
    // that arrived, and the branches after it rely on its result.
    if (code != 0) {
        log.Error("Transport failure: %d", code);
        outcome.error = ErrorText(code);
    } else if (header.empty()) {
        outcome.error = "Empty response";
    } else if ((parsed = reply.Parse(header)) == HTTPReply::BadVersion) {
        outcome.error = "Bad HTTP version: " + reply.Version();
    } else if (parsed == HTTPReply::NoContentLength) {
        outcome.error = "Returned response doesn't have Content-Length";
    } else if (parsed == HTTPReply::TooLarge) {
        log.Error("Content-Length %llu is over the limit of %llu",
                  static_cast<unsigned long long>(reply.ContentLength()),
                  static_cast<unsigned long long>(HTTPReply::kMaxContentLength));
        outcome.error = "Response is too large";
    } else {
        std::string body;
        // Parse has refused 0 and anything over 16 MiB, so the cast loses nothing even with a
        // 32-bit size_t.
        size_t length = static_cast<size_t>(reply.ContentLength());
        code = Receive([&](IO::Transport::OnRecv onRecv) { return transport->RecvExact(length, onRecv); },
                       m_bodyTimeoutMs, body);
        if (code != 0) {
            log.Error("Transport failure: %d", code);
            outcome.error = ErrorText(code);
        } else if (body.empty()) {
            outcome.error = "No data after header";
        } else {
            // Set only once the whole body is there. Any status counts as a response, 404 and 500
            // included; judging it is left to OnResponse.
            outcome.response = true;
            outcome.status = reply.Status();
            outcome.body.swap(body);
        }
    }
    // Every branch above falls through to this call; an early return added there would skip it.
    transport->Shutdown();
}

} }
