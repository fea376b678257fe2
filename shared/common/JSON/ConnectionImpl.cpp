#include "JSON/ConnectionImpl.h"

#include "Core/Logging.h"
#include "Core/Semaphore.h"
#include "Core/WorkLoop.h"
#include "JSON/FrameCodec.h"
#include "JSON/MessageDecoders.h"
#include "JSON/PasswordMasking.h"
#include "JSON/ValueText.h"
#include "Protocol/Node.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cerrno>
#include <vector>

namespace corvanti { namespace JSON {

namespace {

namespace meta = protocolv3::node::meta;
namespace answer = protocolv3::node::error;
using Core::Logging::Logger;

const char kTransportIsDead[] = "transport is dead";
const char kNoErr[] = "reply without err";
const char kNotStored[] = "request not stored";
const char kNotSent[] = "send failed";
const char kKeepAlive[4] = { 0, 0, 0, 0 };

bool HasMember(const Json::Value& message, const char* key)
{
    return message.isObject() && message.isMember(key);
}

// A member read as text; empty when missing, and for anything that is not an object.
std::string MemberText(const Json::Value& message, const char* key)
{
    if (!message.isObject())
        return std::string();
    const Json::Value* member = message.find(key, key + std::char_traits<char>::length(key));
    return member ? AsString(*member) : std::string();
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y))
            return false;
    }
    return i == a.size() && !b[i];
}

std::string TakeText(Json::Value& message, const char* key)
{
    Json::Value removed;
    if (!message.isObject() || !message.removeMember(key, &removed))
        return std::string();
    return AsString(removed);
}

boost::posix_time::ptime Now()
{
    return boost::posix_time::microsec_clock::universal_time();
}

} // namespace

ConnectionImpl::ConnectionImpl(IO::Transport::Ptr transport, const std::string& name, const std::string& tagPrefix,
                               const ConnectionLimits& limits)
    : m_transport(std::move(transport))
    , m_name(name)
    , m_limits(limits)
    , m_tagPrefix(tagPrefix)
{
}

ConnectionImpl::~ConnectionImpl()
{
    Terminate();
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug(": destroy.");
}

IO::Transport::Ptr ConnectionImpl::GetTransport() const
{
    std::lock_guard<std::mutex> lock(m_transportLock);
    return m_transport;
}

boost::shared_ptr<Core::WorkLoop> ConnectionImpl::GetLoop() const
{
    std::lock_guard<std::mutex> lock(m_callbacksLock);
    return m_loop;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

bool ConnectionImpl::Launch(OnRequest onRequest, OnError onError, boost::shared_ptr<Core::WorkLoop> loop)
{
    {
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        m_onRequest = onRequest;
        m_onError = onError;
        m_loop = loop;
    }
    return Startup();
}

bool ConnectionImpl::Startup()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!GetTransport()) {
        log.Error("No Transport");
        return false;
    }
    if (m_active.exchange(true))
        return true;
    log.Debug("Starting JSON connection...");
    // A launch after a failure must not start a second chain of reads beside the first.
    if (!m_reading.exchange(true))
        ReadLength();
    log.Debug("JSON connection started");
    return true;
}

void ConnectionImpl::Terminate()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (m_active.exchange(false))
        log.Info("Transport is marked as inactive.");

    if (boost::shared_ptr<Core::WorkLoop> loop = GetLoop()) {
        std::lock_guard<std::mutex> lock(m_pingLock);
        loop->Cancel(m_pongTimer);
        loop->Cancel(m_pingTimer);
        m_pongTimer = 0;
        m_pingTimer = 0;
    }

    IO::Transport::Ptr transport;
    {
        std::lock_guard<std::mutex> lock(m_transportLock);
        transport.swap(m_transport);
    }
    if (transport) {
        log.Debug("Shutting down Transport...");
        transport->Shutdown();
        log.Debug("Transport is down.");
    }

    FailPending();

    std::lock_guard<std::mutex> lock(m_callbacksLock);
    m_onRequest.clear();
    m_onError.clear();
    m_loop.reset();
}

void ConnectionImpl::Fail(int error)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (m_active.exchange(false))
        log.Info("Transport was marked as inactive. Notifying owner...");
    OnError onError;
    {
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        onError.swap(m_onError);
    }
    if (onError)
        Invoke([onError, error] { onError(boost::system::error_code(error, boost::system::generic_category())); });
}

void ConnectionImpl::Invoke(boost::function<void()> operation)
{
    boost::shared_ptr<Core::WorkLoop> loop = GetLoop();
    if (!loop) {
        operation();
        return;
    }
    if (!loop->Perform(operation)) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Debug("The loop refused a callback; it is dropped");
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

bool ConnectionImpl::Send(const Json::Value& message)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    std::vector<uint8_t> frame;
    if (!FrameCodec::Encode(message, frame))
        return false;

    IO::Transport::Ptr transport = GetTransport();
    if (!m_active || !transport) {
        log.Warning("Aloha! Transport is dead.");
        return false;
    }

    // Shared with the completion, which the transport runs even while it shuts down.
    struct Completion
    {
        Core::Semaphore done;
        size_t sent = 0;
        int error = 0;
    };
    auto completion = std::make_shared<Completion>();
    const bool accepted = transport->Send(reinterpret_cast<const char*>(frame.data()), frame.size(),
                                          [completion](size_t sent, int error) {
                                              completion->sent = sent;
                                              completion->error = error;
                                              completion->done.Signal();
                                          });
    if (!accepted) {
        log.Error("Send failed");
        return false;
    }
    completion->done.Wait();
    int error = completion->error;
    if (error == 0 && completion->sent == frame.size())
        return true;
    if (error == 0)
        error = EPIPE;  // a short write must not read as success
    log.Error("Failure: %s", boost::system::error_code(error, boost::system::generic_category()).message().c_str());
    Fail(error);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reading, on the transport's receive thread

void ConnectionImpl::ReadLength()
{
    IO::Transport::Ptr transport = GetTransport();
    std::shared_ptr<ConnectionImpl> self = shared_from_this();
    if (!transport ||
        !transport->RecvExact(FrameCodec::HeaderSize,
                              [self](const char* data, size_t length, int error) { self->OnLength(data, length, error); }))
        m_reading = false;  // being shut down: reading simply stops
}

void ConnectionImpl::OnLength(const char* data, size_t length, int error)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!data || length != FrameCodec::HeaderSize || error != 0) {
        m_reading = false;
        Fail(error != 0 ? error : EPIPE);
        return;
    }

    const uint32_t size = FrameCodec::ReadLength(data);
    if (size > m_limits.maxFrameLength) {
        log.Error("%s: frame of %u bytes exceeds the limit of %u bytes; dropping the link", m_name.c_str(),
                  static_cast<unsigned>(size), static_cast<unsigned>(m_limits.maxFrameLength));
        m_reading = false;
        Fail(EMSGSIZE);
        return;
    }

    if (size > 0) {
        IO::Transport::Ptr transport = GetTransport();
        std::shared_ptr<ConnectionImpl> self = shared_from_this();
        if (!transport ||
            !transport->RecvExact(size, [self](const char* body, size_t n, int e) { self->OnBody(body, n, e); }))
            m_reading = false;
        return;
    }

    if (m_pinged) {
        log.Debug("Got pong.");
        std::lock_guard<std::mutex> lock(m_pingLock);
        if (m_pongTimer != 0) {
            if (boost::shared_ptr<Core::WorkLoop> loop = GetLoop())
                loop->Cancel(m_pongTimer);
            m_pongTimer = 0;
        }
    } else {
        log.Debug("Got ping, sending pong.");
        if (IO::Transport::Ptr transport = GetTransport())
            transport->Send(kKeepAlive, sizeof kKeepAlive);
    }
    ReadLength();
}

void ConnectionImpl::OnBody(const char* data, size_t length, int error)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!data || length == 0 || error != 0) {
        m_reading = false;
        Fail(error != 0 ? error : EPIPE);
        return;
    }
    Json::Value message;
    if (FrameCodec::Decode(data, length, message) == FrameCodec::Decoded::TooLarge) {
        log.Error("%s: compressed frame inflates past %zu bytes; dropping the link", m_name.c_str(),
                  kMaxInflatedSize);
        m_reading = false;
        Fail(EMSGSIZE);
        return;
    }
    Proc(message);
    ReadLength();
}

void ConnectionImpl::Proc(const Json::Value& message)
{
    const std::string tag = MemberText(message, meta::tag);
    if (HasMember(message, meta::error) && MemberText(message, meta::error) == answer::ack &&
        Acknowledge(tag, message))
        return;
    if (Complete(tag, message))
        return;

    Dump(message, "Got request from");
    const std::string cmd = MemberText(message, meta::command);
    OnRequest onRequest;
    {
        std::lock_guard<std::mutex> lock(m_callbacksLock);
        onRequest = m_onRequest;
    }
    if (onRequest)
        Invoke([onRequest, cmd, tag, message] { onRequest(cmd, tag, message); });
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

void ConnectionImpl::Ping(boost::chrono::seconds interval, bool immediately)
{
    std::lock_guard<std::mutex> lock(m_pingLock);
    boost::shared_ptr<Core::WorkLoop> loop = GetLoop();
    if (interval.count() != m_interval) {
        m_interval = interval.count();
        if (loop) {
            loop->Cancel(m_pingTimer);
            loop->Cancel(m_pongTimer);
        }
        m_pingTimer = 0;
        m_pongTimer = 0;
    }
    if (m_interval > 0 && loop) {
        loop->Cancel(m_pingTimer);
        const boost::chrono::milliseconds delay =
            immediately ? boost::chrono::milliseconds(1) : m_limits.keepAliveSecond * m_interval;
        std::shared_ptr<ConnectionImpl> self = shared_from_this();
        m_pingTimer = loop->PerformAfter(delay, [self, loop] { self->SendPing(loop); });
    }
}

void ConnectionImpl::SendPing(const boost::shared_ptr<Core::WorkLoop>& loop)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug("Sending ping.");
    IO::Transport::Ptr transport = GetTransport();
    if (m_active && transport) {
        m_pinged = true;
        {
            // Armed before the ping leaves, so that a quick pong always finds it.
            std::lock_guard<std::mutex> lock(m_pingLock);
            if (m_pongTimer == 0 && m_interval > 0) {
                std::shared_ptr<ConnectionImpl> self = shared_from_this();
                m_pongTimer = loop->PerformAfter(m_limits.keepAliveSecond * (3 * m_interval),
                                                 [self] { self->OnPongTimeout(); });
            }
        }
        transport->Send(kKeepAlive, sizeof kKeepAlive);
    }
    if (!transport)
        return;  // shut down: the keep-alive ends here
    int64_t interval = 0;
    {
        std::lock_guard<std::mutex> lock(m_pingLock);
        interval = m_interval;
    }
    Ping(boost::chrono::seconds(interval), false);
}

void ConnectionImpl::OnPongTimeout()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Error("%s: no answer to the keep-alive in time", m_name.c_str());
    Fail(ETIMEDOUT);
    std::lock_guard<std::mutex> lock(m_pingLock);
    m_pongTimer = 0;
}

// ---------------------------------------------------------------------------------------------
// Message log

void ConnectionImpl::Dump(const Json::Value& message, const char* what) const
{
    Json::Value copy = message;
    const std::string cmd = TakeText(copy, meta::command);
    const std::string tag = TakeText(copy, meta::tag);
    const std::string err = TakeText(copy, meta::error);
    const std::string name = "JSON:[" + cmd + "]:" + m_name;
    Logger log(name.c_str(), 0);
    if (log.Level() < 3)
        return;  // no styled text for a line nobody writes
    MaskPasswords(copy);
    const bool nothingLeft = copy.isNull() || ((copy.isObject() || copy.isArray()) && copy.empty());
    if (nothingLeft) {
        if (err.empty())
            log.Info("%s %s {%s}", what, m_name.c_str(), tag.c_str());
        else
            log.Info("%s %s {%s} with '%s'", what, m_name.c_str(), tag.c_str(), err.c_str());
        return;
    }
    const std::string rest = copy.toStyledString();
    if (err.empty())
        log.Info("%s %s {%s}: %s", what, m_name.c_str(), tag.c_str(), rest.c_str());
    else
        log.Info("%s %s {%s} with '%s': %s", what, m_name.c_str(), tag.c_str(), err.c_str(), rest.c_str());
}

// ---------------------------------------------------------------------------------------------
// Requests and replies

void ConnectionImpl::Request(const Json::Value& message, OnResult onResult, OnFailure onFailure)
{
    JSON::Request::Ptr request = Prepare(message);
    request->onResult = onResult;
    request->onFailure = onFailure;
    Perform(request);
}

void ConnectionImpl::Request(const Json::Value& message, OnAck onAck, OnResult onResult, OnFailure onFailure)
{
    JSON::Request::Ptr request = Prepare(message);
    request->onAck = onAck;
    request->onResult = onResult;
    request->onFailure = onFailure;
    Perform(request);
}

void ConnectionImpl::Response(const std::string& cmd, const std::string& tag, const std::string& err,
                              const Object& body)
{
    Json::Value message = body.isObject() ? body : Json::Value(Json::objectValue);
    message[meta::command] = cmd;
    message[meta::tag] = tag;
    message[meta::error] = err;
    Dump(message, "Responding");
    Send(message);
}

JSON::Request::Ptr ConnectionImpl::Prepare(const Json::Value& message)
{
    JSON::Request::Ptr request = std::make_shared<JSON::Request>(message);
    if (!message.isObject() && !message.isNull())
        return request;  // no tag to set; storing refuses it
    Json::Value& copy = request->request;
    if (copy.isNull())
        copy = Json::Value(Json::objectValue);
    const std::string given = MemberText(copy, meta::tag);
    // A tag that reads as empty text could never be matched by a reply.
    if (!copy.isMember(meta::tag) || copy[meta::tag].empty() || given.empty()) {
        request->tag = m_tagPrefix + std::to_string(m_tagCounter.fetch_add(1));
        copy[meta::tag] = request->tag;
    } else {
        request->tag = given;
    }
    return request;
}

void ConnectionImpl::Perform(JSON::Request::Ptr request)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!m_active) {
        log.Error("No more requests: transport is offline.");
        Refuse(request, kTransportIsDead);
        return;
    }
    if (request->onResult && !Store(request)) {
        log.Error("request storing failed.");
        Refuse(request, kNotStored);
        return;
    }
    Dump(request->request, "Sending to");
    if (Send(request->request))
        return;
    if (request->onResult) {
        // Shut-down may have failed it already; only the one who takes it out reports it.
        std::unique_lock<std::mutex> lock(m_pendingLock);
        auto found = m_pending.find(request->tag);
        if (found == m_pending.end() || found->second != request)
            return;
        m_pending.erase(found);
    }
    Refuse(request, kNotSent);
}

void ConnectionImpl::Refuse(const JSON::Request::Ptr& request, const char* err)
{
    OnFailure onFailure = request->onFailure;
    if (!onFailure)
        return;
    const std::string text = err;
    Invoke([onFailure, text] { onFailure(text, Json::Value(Json::objectValue)); });
}

bool ConnectionImpl::Store(const JSON::Request::Ptr& request)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!request || !request->request.isObject() || request->request.empty()) {
        log.Error("We've got bad request");
        return false;
    }
    if (!m_active) {
        log.Error("Transport is dead.");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_pendingLock);
    if (m_pending.count(request->tag)) {
        log.Error("Request with tag '%s' is already stored", request->tag.c_str());
        return false;
    }
    request->time = Now();
    m_pending[request->tag] = request;
    return true;
}

JSON::Request::Ptr ConnectionImpl::Restore(const std::string& tag)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (tag.empty()) {
        log.Error("Tag is empty");
        return JSON::Request::Ptr();
    }
    if (!m_active) {
        log.Error("Transport is dead.");
        return JSON::Request::Ptr();
    }
    std::lock_guard<std::mutex> lock(m_pendingLock);
    auto found = m_pending.find(tag);
    if (found == m_pending.end())
        return JSON::Request::Ptr();
    JSON::Request::Ptr request = found->second;
    m_pending.erase(found);
    return request;
}

bool ConnectionImpl::Acknowledge(const std::string& tag, const Json::Value& message)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (tag.empty() || !message.isObject()) {
        log.Error("Bad arguments");
        return false;
    }
    if (!m_active) {
        log.Error("Transport is dead.");
        return false;
    }
    JSON::Request::Ptr request;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        auto found = m_pending.find(tag);
        if (found == m_pending.end()) {
            log.Warning("Failed to ACK packet: '%s'", tag.c_str());
            return false;
        }
        request = found->second;
        request->time = Now();
    }
    // An acknowledgement only says the peer is working on it: without OnAck it is noted, and
    // the request keeps waiting for its result.
    if (OnAck onAck = request->onAck)
        Invoke([onAck, message] { onAck(message); });
    else
        log.Debug("ACK for '%s' noted", tag.c_str());
    return true;
}

bool ConnectionImpl::Complete(const std::string& tag, const Json::Value& message)
{
    JSON::Request::Ptr request = Restore(tag);
    if (!request)
        return false;
    if (!HasMember(message, meta::error)) {
        // Not a reply, but the request has lost its place: its caller must not wait forever.
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Message with the tag '%s' of a waiting request carries no \"%s\"; the request fails",
                  tag.c_str(), meta::error);
        Refuse(request, kNoErr);
        return false;
    }
    const std::string err = MemberText(message, meta::error);
    Dump(message, "Got response from");
    if (EqualsIgnoringCase(err, answer::ok)) {
        OnResult onResult = request->onResult;
        Invoke([onResult, message] { onResult(message); });
    } else if (OnFailure onFailure = request->onFailure) {
        Invoke([onFailure, err, message] { onFailure(err, message); });
    }
    return true;
}

void ConnectionImpl::FailPending()
{
    std::map<std::string, JSON::Request::Ptr> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        pending.swap(m_pending);
    }
    // Called at once, on the thread that shuts down, in tag order.
    for (auto& entry : pending)
        if (entry.second->onFailure)
            entry.second->onFailure(kTransportIsDead, Json::Value(Json::objectValue));
}

} }
