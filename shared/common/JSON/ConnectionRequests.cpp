/*
 * Matches outgoing requests with the messages that answer them, by tag. Prepare settles the tag,
 * Perform stores the request in m_pending and sends it, and the entry leaves the map through
 * Complete, a failed send or FailPending; Acknowledge only looks at it. Entries are taken out
 * under m_pendingLock before any callback, so whoever removes one is the one to report its
 * outcome. Callbacks go through Invoke to the owner's loop, except in FailPending.
 */
#include "JSON/ConnectionImpl.h"

#include "Core/Logging.h"
#include "JSON/ConnectionMembers.h"
#include "Protocol/Node.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace corvanti { namespace JSON {

// The request layer of the connection: tagged requests kept until their reply, an
// acknowledgement or the shut-down.

namespace {

namespace meta = protocolv3::node::meta;
namespace answer = protocolv3::node::error;
using Core::Logging::Logger;

// Local failures reach onFailure in the same argument as an err text sent by the peer.
const char kTransportIsDead[] = "transport is dead";
const char kNoErr[] = "reply without err";
const char kNotStored[] = "request not stored";
const char kNotSent[] = "send failed";

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y))
            return false;
    }
    // Both must end together: "ab" against "a" leaves the loop at i = 1 with a.size() 2, so a mere
    // prefix does not match.
    return i == a.size() && !b[i];
}

boost::posix_time::ptime Now()
{
    return boost::posix_time::microsec_clock::universal_time();
}

} // namespace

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

// Works on the request's own copy, so the caller's message stays untouched. A null message becomes
// an object holding just a tag.
JSON::Request::Ptr ConnectionImpl::Prepare(const Json::Value& message)
{
    JSON::Request::Ptr request = std::make_shared<JSON::Request>(message);
    if (!message.isObject() && !message.isNull())
        return request;  // no tag to set; storing refuses it
    Json::Value& copy = request->request;
    if (copy.isNull())
        copy = Json::Value(Json::objectValue);
    const std::string given = members::Text(copy, meta::tag);
    // A tag that reads as empty text could never be matched by a reply.
    if (!copy.isMember(meta::tag) || copy[meta::tag].empty() || given.empty()) {
        // The atomic counter gives concurrent callers different tags: with the prefix "x-" the
        // first two are "x-0" and "x-1".
        request->tag = m_tagPrefix + std::to_string(m_tagCounter.fetch_add(1));
        copy[meta::tag] = request->tag;
    } else {
        request->tag = given;
    }
    return request;
}

void ConnectionImpl::Perform(JSON::Request::Ptr request)
{
    if (!m_active) {
        Logger(__PRETTY_FUNCTION__, 0).Error("No more requests: transport is offline.");
        Refuse(request, kTransportIsDead);
        return;
    }
    // Stored before sending, because the reply can arrive on another thread before Send returns.
    // Without onResult nothing is stored, so neither an acknowledgement nor a reply will find the
    // request.
    if (request->onResult && !Store(request)) {
        Logger(__PRETTY_FUNCTION__, 0).Error("request storing failed.");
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
        // The pointer is compared too: once this entry was taken out, another request may have
        // been stored under the same tag, and that one must stay.
        if (found == m_pending.end() || found->second != request)
            return;
        m_pending.erase(found);
    }
    Refuse(request, kNotSent);
}

void ConnectionImpl::Refuse(const JSON::Request::Ptr& request, const char* err, size_t frameBytes)
{
    OnFailure onFailure = request->onFailure;
    if (!onFailure)
        return;
    // The closure owns copies of the callback and the text, since it may run on the loop after
    // this call has returned. The empty object lets onFailure look up members as it would in a
    // real reply.
    const std::string text = err;
    Invoke([onFailure, text] { onFailure(text, Json::Value(Json::objectValue)); }, frameBytes);
}

bool ConnectionImpl::Store(const JSON::Request::Ptr& request)
{
    if (!request || !request->request.isObject() || request->request.empty()) {
        Logger(__PRETTY_FUNCTION__, 0).Error("We've got bad request");
        return false;
    }
    if (!m_active) {
        Logger(__PRETTY_FUNCTION__, 0).Error("Transport is dead.");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_pendingLock);
    // A duplicate tag is refused rather than overwritten; replacing the entry would leave the
    // earlier request without any callback.
    if (m_pending.count(request->tag)) {
        Logger(__PRETTY_FUNCTION__, 0).Error("Request with tag '%s' is already stored", request->tag.c_str());
        return false;
    }
    request->time = Now();
    m_pending[request->tag] = request;
    return true;
}

JSON::Request::Ptr ConnectionImpl::Restore(const std::string& tag)
{
    if (tag.empty()) {
        Logger(__PRETTY_FUNCTION__, 0).Error("Tag is empty");
        return JSON::Request::Ptr();
    }
    // While the connection is inactive the entry is left in the map, where FailPending can still
    // take it and report it.
    if (!m_active) {
        Logger(__PRETTY_FUNCTION__, 0).Error("Transport is dead.");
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

bool ConnectionImpl::Acknowledge(const std::string& tag, const Received& message, size_t frameBytes)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (tag.empty() || !message->isObject()) {
        log.Error("Bad arguments");
        return false;
    }
    if (!m_active) {
        log.Error("Transport is dead.");
        return false;
    }
    JSON::Request::Ptr request;
    {
        // The lock ends with this block, before Invoke: without a loop the callback runs at once,
        // and if it made a new request, Store would lock the same non-recursive mutex again.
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
        Invoke([onAck, message] { onAck(*message); }, frameBytes);
    else
        log.Debug("ACK for '%s' noted", tag.c_str());
    return true;
}

// Restore removes the request first, so a second reply with the same tag finds nothing and returns
// false, and the callbacks run at most once. False also covers a message without an err member;
// true means the message was a reply to a waiting request, even when that reply reports an error
// and no onFailure was given.
bool ConnectionImpl::Complete(const std::string& tag, const Received& message, size_t frameBytes)
{
    JSON::Request::Ptr request = Restore(tag);
    if (!request)
        return false;
    if (!members::Has(*message, meta::error)) {
        // Not a reply, but the request has lost its place: its caller must not wait forever.
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Error("Message with the tag '%s' of a waiting request carries no \"%s\"; the request fails",
                  tag.c_str(), meta::error);
        Refuse(request, kNoErr, frameBytes);
        return false;
    }
    const std::string err = members::Text(*message, meta::error);
    Dump(*message, "Got response from");
    if (EqualsIgnoringCase(err, answer::ok)) {
        // Needs no check for an empty callback, as Perform stores only requests that have
        // onResult. The captured message pointer keeps the reply alive until the operation has
        // run.
        OnResult onResult = request->onResult;
        Invoke([onResult, message] { onResult(*message); }, frameBytes);
    } else if (OnFailure onFailure = request->onFailure) {
        Invoke([onFailure, err, message] { onFailure(err, *message); }, frameBytes);
    }
    return true;
}

void ConnectionImpl::FailPending()
{
    std::map<std::string, JSON::Request::Ptr> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // Swapping empties the map in one step, so the callbacks run without the lock and no other
        // path can report these requests again.
        pending.swap(m_pending);
    }
    // Called at once, on the thread that shuts down, in tag order.
    for (auto& entry : pending)
        if (entry.second->onFailure)
            entry.second->onFailure(kTransportIsDead, Json::Value(Json::objectValue));
}

} }
