/*
 * Keeps the table of running commands and turns what the service reports into stored state and
 * queued events. A command gets an id and a record in m_commands; SetCmdResult or SetCmdTimeout
 * later marks that record and queues a command event, and PopCmdResult hands the record out once
 * and forgets it. m_commandLock guards the table and the id counter and is not recursive, so it is
 * released before a step that takes it again. Proxy settings, account information, banners,
 * connection status and chat messages pass through here to the state or event they belong to.
 */
#include "DllController.h"

#include "Commands/CCommandManager.h"
#include "ControlProtocol.h"
#include "Core/Logging.h"
#include "DllModel.h"
#include "Events/CDllEventBanner.h"
#include "Events/CDllEventCommand.h"
#include "Events/CDllEventConnectionStatus.h"
#include "Events/CDllEventMiscInfo.h"
#include "Events/EventNames.h"
#include "Events/IDllChatEvent.h"
#include "JSON/ValueText.h"
#include "ProxySettings.h"

#include <climits>

namespace corvanti { namespace control {

using Core::Logging::Logger;
namespace param = control_protocol::param;
namespace value = control_protocol::value;

namespace {

// The record member that never leaves the library: what the completion needs but the
// application must not see again (the proxy password) or sees in another form ("local").
const char* const kPrivate = "private";
const char* const kPrivateNodeId = "node_id";
const char* const kPrivateProxy = "proxy";

// SetCmdResult compares the record's command name with these two, so they must equal the names the
// operations are started with.
const char* const kSetProxySettings = "SetProxySettings";
const char* const kLogoutComputer = "LogoutComputer";

const unsigned int kDefaultProxyWaitMs = 10000;

// An answer that is not an object gives an empty text, which SetCmdResult does not take for
// success: its follow-up work needs exactly "OK".
std::string ErrorOf(const Json::Value& result)
{
    return result.isObject() ? JSON::AnyValueText(result[param::error]) : std::string();
}

}

// Takes m_commandLock itself, so a caller must not hold it. As 0 is not handed out, callers can
// return 0 for a command that did not start.
int CDllController::GetNextCmdId()
{
    std::lock_guard<std::mutex> lock(m_commandLock);
    const int id = m_nextCommandId;
    // After the largest int the ids start again at 1: an id handed out is always above 0.
    m_nextCommandId = id == INT_MAX ? 1 : id + 1;
    return id;
}

int CDllController::CreateAsyncCommand(const std::string& name, int timeout, Json::Value parameters,
                                       const Json::Value& privateData)
{
    // JsonCpp accepts a string key only on an object or null, so other values are replaced before
    // the members are written.
    if (!parameters.isObject())
        parameters = Json::Value(Json::objectValue);
    // Replaces a member of the same name from the caller; SetCmdResult later chooses the follow-up
    // by this name.
    parameters[param::command] = name;
    parameters[param::timeout] = timeout;
    // Must stay ahead of the lock below, because GetNextCmdId locks the same mutex.
    const int id = GetNextCmdId();
    Json::Value record(Json::objectValue);
    record[param::cmd_parameters] = std::move(parameters);
    if (!privateData.isNull())
        record[kPrivate] = privateData;
    std::lock_guard<std::mutex> lock(m_commandLock);
    m_commands[id] = std::move(record);
    return id;
}

// After a failed send the record is taken out again, and 0 tells the caller that nothing runs.
int CDllController::ConfirmAsyncCommandStarted(int id, bool started)
{
    if (started)
        return id;
    std::lock_guard<std::mutex> lock(m_commandLock);
    m_commands.erase(id);
    return 0;
}

// Stores the answer, runs the follow-up of a successful proxy change or logout, then queues the
// event. An id without a record is ignored. The status is not looked at, so an answer that comes
// after a timeout replaces it as long as the record has not been pulled.
void CDllController::SetCmdResult(int id, Json::Value result)
{
    {
        std::lock_guard<std::mutex> lock(m_commandLock);
        auto found = m_commands.find(id);
        if (found == m_commands.end())
            return;
        found->second[param::status] = value::cmd_finished;
        found->second[param::cmd_result] = std::move(result);

        // Read through a const view: a missing member reads null and is not added.
        const Json::Value& record = found->second;
        const Json::Value& answer = record[param::cmd_result];
        const std::string command = JSON::AnyValueText(record[param::cmd_parameters][param::command]);
        const bool ok = ErrorOf(answer) == "OK";
        // The follow-ups run under m_commandLock because these references point into the table;
        // they must not call anything that takes that lock. They also come before the event, so
        // the application finds the new state when it pulls it.
        const Json::Value& hidden = record[kPrivate];
        if (ok && command == kSetProxySettings)
            OnProxySettingsAnswer(hidden.isObject() ? hidden[kPrivateProxy] : Json::Value());
        else if (ok && command == kLogoutComputer)
            OnLogoutNode(hidden.isObject() ? JSON::AnyValueText(hidden[kPrivateNodeId])
                                           : JSON::AnyValueText(record[param::cmd_parameters][param::id_comp]));
    }
    // AddEvent refuses while the queue is disabled. No event would then lead to the record, so it
    // is erased instead of staying in the table.
    if (!AddEvent(std::make_shared<CDllEventCommand>(id))) {
        std::lock_guard<std::mutex> lock(m_commandLock);
        m_commands.erase(id);
    }
}

// Marks only a command without a status: a stored result is kept, and a second timeout queues
// nothing.
void CDllController::SetCmdTimeout(int id)
{
    {
        std::lock_guard<std::mutex> lock(m_commandLock);
        auto found = m_commands.find(id);
        // An unknown id reads as the shared null value, so the isObject test below covers it too.
        const Json::Value& record = found != m_commands.end() ? found->second : Json::Value::nullSingleton();
        if (!record.isObject() || !JSON::AnyValueText(record[param::status]).empty())
            return;
        found->second[param::status] = value::cmd_timeout;
    }
    if (!AddEvent(std::make_shared<CDllEventCommand>(id))) {
        std::lock_guard<std::mutex> lock(m_commandLock);
        m_commands.erase(id);
    }
}

// Moves the record out, so a second call with the same id gets an empty object, and a late result
// or timeout finds nothing to change.
Json::Value CDllController::PopCmdResult(int id)
{
    std::lock_guard<std::mutex> lock(m_commandLock);
    auto found = m_commands.find(id);
    if (found == m_commands.end())
        return Json::Value(Json::objectValue);
    Json::Value record = std::move(found->second);
    m_commands.erase(found);
    record.removeMember(kPrivate);
    return record;
}

// Spaces are refused only at the ends of the email but anywhere in the password. The log names the
// email, not the password.
bool CDllController::CheckEmailPasswd(const std::string& email, const std::string& password)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (email.empty() || email.front() == ' ' || email.back() == ' ') {
        log.Info("invalid email: `%s`", email.c_str());
        return false;
    }
    if (password.empty() || password.find(' ') != std::string::npos) {
        log.Info("invalid passwd");
        return false;
    }
    return true;
}

// Settings that are not an object become a null value for the conversion. The record and its flag
// change together under m_proxyLock, before the waiting callers are woken.
void CDllController::OnProxySettingsAnswer(const Json::Value& settings)
{
    ProxySettings::Ptr record = ProxySettings::JsonToProxySettings(settings.isObject() ? settings : Json::Value());
    {
        std::lock_guard<std::mutex> lock(m_proxyLock);
        m_proxySettings = record;
        m_proxySettingsKnown = true;
    }
    m_proxyEvent.Update(true);
}

// Wakes the waiting callers without touching the known flag: they get earlier settings if there
// are any, otherwise false.
void CDllController::OnProxySettingsRefused()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Warning("the service did not report its proxy settings: keeping the settings known so far");
    m_proxyEvent.Update(true);
}

void CDllController::OnLogoutNode(const std::string& nodeIds)
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (!model)
        return;
    for (const std::string& nodeId : ListFromCsv(nodeIds))
        model->RemoveNode(nodeId);
}

// Returns false without a link, when the link ends during the wait, or when no settings were ever
// reported; out is then left unchanged.
bool CDllController::GetProxySettingsSync(Json::Value& out, int timeout)
{
    // Taken before the link is looked at: a link that ends after this point ends the wait.
    const uint64_t linkEnds = m_linkEnds.load();
    if (!GetConnection() || !GetCommandManager())
        return false;
    // A timeout of 0 or -5 waits up to 10000 ms, one of 250 waits up to 250 ms.
    const unsigned int wait = timeout < 1 ? kDefaultProxyWaitMs : static_cast<unsigned int>(timeout);
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug("waiting up to %u ms for the service's proxy settings", wait);
    // A wait that fails while the link holds does not end the call: settings known from earlier
    // are still returned below.
    if (!m_proxyEvent.WaitFor(wait, [this, linkEnds] { return m_linkEnds.load() != linkEnds; })) {
        // No answer comes over a link that has ended: as without a link.
        if (m_linkEnds.load() != linkEnds)
            return false;
    }
    ProxySettings::Ptr settings;
    {
        std::lock_guard<std::mutex> lock(m_proxyLock);
        if (m_proxySettingsKnown)
            settings = m_proxySettings;
    }
    if (!settings) {
        // The defaults are no answer: written back, they would replace the service's settings.
        // The caller learns it from the result and says so once: it may ask again and again
        // while the service is silent.
        log.Debug("the service has not reported its proxy settings (waited up to %u ms)", wait);
        return false;
    }
    out = ProxySettings::ProxySettingsToJson(settings);
    return true;
}

// An empty argument means "not known" and keeps the stored value, so email and version can arrive
// in separate calls.
void CDllController::SetMiscInfo(const std::string& email, const std::string& serverVersion)
{
    if (email.empty() && serverVersion.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        if (!email.empty())
            m_email = email;
        if (!serverVersion.empty())
            m_serverVersion = serverVersion;
    }
    AddEvent(std::make_shared<CDllEventMiscInfo>());
}

void CDllController::GetMiscInfo(Json::Value& out) const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    out[param::email] = m_email;
    out[param::server_version] = m_serverVersion;
}

// Only what the model reports as changed goes into the event, marked as partial; without a change
// no event is queued.
void CDllController::AddBanners(const Json::Value& banners)
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (!model)
        return;
    const Json::Value changed = model->UpdateBanners(banners.isObject() ? banners : Json::Value());
    if (!changed.isObject() || changed.empty())
        return;
    Json::Value body(Json::objectValue);
    body[param::partial] = true;
    body[param::banners] = changed;
    AddEvent(std::make_shared<CDllEventBanner>(body));
}

void CDllController::SetConnectionStatus(const Json::Value& body)
{
    AddEvent(std::make_shared<CDllEventConnectionStatus>(body));
}

// Chat events count as floodable in AddEvent, so the oldest waiting one may be dropped when too
// many pile up.
void CDllController::ChatNotifyMessage(const Json::Value& message)
{
    AddEvent(std::make_shared<IDllChatEvent>(event_name::chat_message, message));
}

void CDllController::ChatNotifyStatus(const Json::Value& message)
{
    AddEvent(std::make_shared<IDllChatEvent>(event_name::chat_status, message));
}

} }
