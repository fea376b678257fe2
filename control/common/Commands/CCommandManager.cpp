/*
 * Turns the application's calls into tagged JSON requests to the service and routes what comes
 * back. SendCommand files each request under a new tag in m_waitingCommands; it leaves the table
 * through an answer, a timeout or failed write, or ClearAllWaitingCommands. Incoming text goes
 * from Parse to the work loop and through ParseInThread to HandleObject, which tells answers from
 * commands. The SendCommand_ methods build one request object each and pass it to SendCommand.
 * m_lock guards the table, the tag prefix and the timing of list requests, while the handler map
 * is filled in the constructor and read without it.
 */
#include "Commands/CCommandManager.h"

#include "Commands/CDefaultHandler.h"
#include "Commands/ICommandOwner.h"
#include "Commands/MessageFields.h"
#include "Commands/Incoming/CChatNotifyMessage.h"
#include "Commands/Incoming/CChatNotifyStatus.h"
#include "Commands/Incoming/CConnectionStatusCommand.h"
#include "Commands/Incoming/CNodeInfoCommand.h"
#include "Commands/Incoming/CNotifyBannerCommand.h"
#include "Commands/Incoming/CNotifyListDevsCommand.h"
#include "Commands/Incoming/CRequestLoginCommand.h"
#include "Commands/Incoming/CRequiredSoftwareUpgradeCommand.h"
#include "Commands/Incoming/CServiceStatusCommand.h"
#include "Commands/Outgoing/CAcceptInviteCommand.h"
#include "Commands/Outgoing/CAddInviteCommand.h"
#include "Commands/Outgoing/CChangeConnectionParametersCommand.h"
#include "Commands/Outgoing/CConnectRemoteDevCommand.h"
#include "Commands/Outgoing/CDelCompCommand.h"
#include "Commands/Outgoing/CDelInviteCommand.h"
#include "Commands/Outgoing/CDisconnectRemoteDevCommand.h"
#include "Commands/Outgoing/CForgetConnectionCommand.h"
#include "Commands/Outgoing/CGetLocalListDevCommand.h"
#include "Commands/Outgoing/CGetProxySettingsCommand.h"
#include "Commands/Outgoing/CSetAccessDeviceCommand.h"
#include "Commands/Outgoing/CSetCertificateCommand.h"
#include "Commands/Outgoing/CSetCompNameCommand.h"
#include "Commands/Outgoing/CSetComportNameCommand.h"
#include "Commands/Outgoing/CSetDevNameCommand.h"
#include "Commands/Outgoing/CSetProxySettingsCommand.h"
#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "JSON/Connection.h"
#include "JSON/ValueText.h"
#include "Protocol/ProtocolV3.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

namespace corvanti { namespace control {

namespace {

namespace cmd = corvanti::protocolv3::daemon::cmd;
namespace node = corvanti::protocolv3::node;

// Every line of the manager is logged under this one name.
const char* const kLoggerName = "CCommandManager";

// Longer than a second, so a deferred call always lands in a later clock second than the request
// that held it back: asked again at 10.9 s, it runs at about 12.4 s.
const boost::chrono::milliseconds kListDeferral(1500);

} // namespace

// Shared by all managers of the process, so two of them never give out the same number.
std::atomic<int64_t> CCommandManager::m_tagCounter(0);
// Part of each tag: the counter starts at 0 again in every run, and the start time keeps the tags
// of different runs apart.
const time_t CCommandManager::m_launchTime = ::time(nullptr);

// The manager has to be owned by a shared pointer, since its timers and queued operations reach it
// through weak_from_this.
CCommandManager::Ptr CCommandManager::Create(ICommandOwner* controller)
{
    Ptr manager(new CCommandManager(controller));
    return manager;
}

CCommandManager::CCommandManager(ICommandOwner* controller)
    : m_controller(controller)
    , m_listDeferral(kListDeferral)
{
    Core::Logging::Logger log(kLoggerName, 0);
    log.Debug("creating");
    BuildHandlersMap();
    log.Debug("created");
}

// Requests still waiting are told that they timed out. The weak references held by timers and
// write callbacks have already expired here, so those do nothing if they fire now.
CCommandManager::~CCommandManager()
{
    Core::Logging::Logger log(kLoggerName, 0);
    log.Debug("destroing");
    ClearAllWaitingCommands();
    log.Debug("destroyed");
}

// One handler object per command name serves every message of that name. The handlers get a plain
// pointer to the manager, as no shared pointer to it exists yet during construction.
void CCommandManager::BuildHandlersMap()
{
    m_handlers.clear();
    m_defaultCommandHandler = boost::make_shared<CDefaultHandler>(this);
    m_defaultAnswerHandler = boost::make_shared<CDefaultHandler>(this);

    m_handlers[cmd::node_info] = boost::make_shared<CNodeInfoCommand>(this);
    m_handlers[cmd::notify_list_devs] = boost::make_shared<CNotifyListDevsCommand>(this);
    m_handlers[cmd::banner] = boost::make_shared<CNotifyBannerCommand>(this);
    m_handlers[cmd::request_login] = boost::make_shared<CRequestLoginCommand>(this);
    m_handlers[cmd::required_software_upgrade] = boost::make_shared<CRequiredSoftwareUpgradeCommand>(this);
    m_handlers[cmd::service_status] = boost::make_shared<CServiceStatusCommand>(this);
    m_handlers[cmd::connection_status] = boost::make_shared<CConnectionStatusCommand>(this);
    m_handlers[cmd::chat_msg] = boost::make_shared<CChatNotifyMessage>(this);
    m_handlers[cmd::chat_status_gui] = boost::make_shared<CChatNotifyStatus>(this);
}

std::string CCommandManager::NextTag()
{
    const int64_t count = m_tagCounter.fetch_add(1);
    // With node id n1, launch time 1000 and count 7 the tag is gui-n1-1000-7.
    return GetTagPrefix() + std::to_string(count);
}

// Takes m_lock itself, so neither this nor NextTag may be called with the lock held. The prefix is
// built on first use and kept until the node id changes.
std::string CCommandManager::GetTagPrefix()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_tagPrefix.empty())
        m_tagPrefix = "gui-" + m_nodeId + "-" + std::to_string(static_cast<long long>(m_launchTime)) + "-";
    return m_tagPrefix;
}

void CCommandManager::RememberNodeId(const std::string& nodeId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nodeId = nodeId;
    // The next tag rebuilds the prefix with the new id. Requests already waiting are still found,
    // because the table holds their complete old tags.
    m_tagPrefix.clear();
}

// True means that the request was filed, not that it was written: a failed write is reported later
// through the request's OnTimeout. False comes only from a missing connection or request, and then
// no callback follows.
bool CCommandManager::SendCommand(ConnectionPtr connection, boost::shared_ptr<ICommand> request, int timeoutMs)
{
    if (!connection || !request)
        return false;

    const std::string tag = NextTag();
    const Json::Value message = request->ComposeCommand(tag);
    {
        // Filed before it is sent: the answer may come back before Send returns.
        std::lock_guard<std::mutex> guard(m_lock);
        m_waitingCommands[tag] = request;
    }

    {
        Core::Logging::Logger log(kLoggerName, 0);
        log.Debug("sending '%s' {%s}", fields::ScalarText(message, node::meta::command).c_str(), tag.c_str());
    }
    // The caller (the application's main thread) never waits for the link: a frame that the
    // link cannot take within its send limit ends the request as timed out.
    boost::weak_ptr<CCommandManager> weak = weak_from_this();
    // Holds the manager weakly, so a write that finishes late neither keeps it alive nor touches a
    // destroyed one.
    auto unsent = [weak, tag](bool written) {
        if (Ptr manager = weak.lock())
            if (!written)
                manager->AbandonUnsent(tag);
    };
    // Should both the return value and the callback report the failure, the second report finds
    // the tag gone and does nothing.
    if (!connection->SendWithoutWaiting(message, unsent))
        AbandonUnsent(tag);

    // A negative timeout, such as -1, takes the request's own default. If the result is 0 or less
    // no timer is set, and the request waits until it is answered, abandoned or cleared.
    if (timeoutMs < 0)
        timeoutMs = request->GetDefaultTimeoutMs();
    if (timeoutMs < 1)
        return true;

    boost::shared_ptr<Core::WorkLoop> loop = m_controller ? m_controller->GetWorkLoop() : boost::shared_ptr<Core::WorkLoop>();
    if (!loop)
        return true;
    // The timer holds no reference to the request: a request that has left the table dies with
    // its last owner, whose destructor cancels the timer.
    boost::weak_ptr<CCommandManager> self = weak_from_this();
    // The answer may already have been handled by now. A timer that still fires then finds no
    // entry for the tag and changes nothing.
    request->GetTimeout().Setup(loop, timeoutMs, [self, tag]() {
        if (Ptr manager = self.lock())
            manager->OnCommandTimeout(tag);
    });
    return true;
}

void CCommandManager::AbandonUnsent(const std::string& tag)
{
    // On the loop, like every other outcome, and never inside the sender's call.
    boost::shared_ptr<Core::WorkLoop> loop = m_controller ? m_controller->GetWorkLoop() : boost::shared_ptr<Core::WorkLoop>();
    // A strong reference this time, so the manager lives until the queued operation has run.
    Ptr self = weak_from_this().lock();
    // Without a loop, without a living owner, or when the loop refuses the operation, the request
    // is ended directly on the calling thread.
    if (!loop || !self || !loop->Perform([self, tag]() { self->OnCommandTimeout(tag); }))
        OnCommandTimeout(tag);
}

// Ends a request both when its timer fires and when its message could not be written. A tag that
// is no longer in the table was settled before, so the call is harmless to repeat.
void CCommandManager::OnCommandTimeout(const std::string& tag)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_waitingCommands.find(tag);
    if (found == m_waitingCommands.end())
        return;
    // This copy keeps the request alive after the erase, which may have dropped its last other
    // owner.
    boost::shared_ptr<ICommand> request = found->second;
    m_waitingCommands.erase(found);
    Core::Logging::Logger log(kLoggerName, 0);
    log.Debug("request {%s} timed out", tag.c_str());
    // Runs with m_lock held, so an OnTimeout must not call manager methods that take the lock,
    // SendCommand among them.
    request->OnTimeout();
}

// Ends every waiting request as timed out and cancels a deferred list request. OnTimeout runs
// under m_lock here too.
void CCommandManager::ClearAllWaitingCommands()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_waitingCommands.empty())
    {
        Core::Logging::Logger log(kLoggerName, 0);
        log.Debug("abandoning %zu waiting requests", m_waitingCommands.size());
    }
    for (auto& entry : m_waitingCommands)
    {
        // The timer is cancelled first, since the request gets its OnTimeout right here.
        entry.second->CancelTimeout();
        entry.second->OnTimeout();
    }
    m_waitingCommands.clear();

    // An id of 0 means that no list request was deferred.
    if (m_deferredListTimer != 0 && m_controller)
    {
        if (boost::shared_ptr<Core::WorkLoop> loop = m_controller->GetWorkLoop())
        {
            loop->Cancel(m_deferredListTimer);
            m_deferredListTimer = 0;
        }
    }
}

// Moves the work to the loop, so the caller does not wait for the handlers. The operation has its
// own copies of the text and the connection; without a loop the text is dropped.
void CCommandManager::Parse(ConnectionPtr connection, const std::string& text)
{
    boost::shared_ptr<Core::WorkLoop> loop = m_controller ? m_controller->GetWorkLoop() : boost::shared_ptr<Core::WorkLoop>();
    if (!loop)
        return;
    // The operation keeps the manager alive until it has run.
    Ptr self = weak_from_this().lock();
    if (!self)
        return;
    loop->Perform([self, connection, text]() { self->ParseInThread(connection, text); });
}

void CCommandManager::ParseInThread(ConnectionPtr connection, const std::string& text)
{
    // An empty frame is the keep-alive.
    if (text.empty() || text[0] == '\0')
    {
        // A keep-alive shows only that the service is there, so just the general kind of traffic
        // is reported.
        if (m_controller)
            m_controller->OnServiceTalking(ICommandOwner::ETK_any, true);
        return;
    }

    // Not JSON, or JSON that is no message: dropped without a word, not even as traffic.
    Json::Value message;
    // Valid JSON such as an array or a number is dropped as well, because the lookups that follow
    // need an object with named fields.
    if (!corvanti::JSON::StringToValue(text, message) || !message.isObject())
        return;
    HandleObject(connection, message);
}

// Takes a message that is already parsed and handles it at once on the calling thread, unlike
// Parse. Null counts as a keep-alive; arrays, numbers and booleans are ignored.
void CCommandManager::Handle(ConnectionPtr connection, const Json::Value& message)
{
    if (message.isObject())
        HandleObject(connection, message);
    else if (message.isString())
        ParseInThread(connection, message.asString());  // a text is read as the text of a message
    else if (message.isNull())
        ParseInThread(connection, std::string());
}

void CCommandManager::HandleObject(const ConnectionPtr& connection, const Json::Value& message)
{
    const std::string command = fields::ScalarText(message, node::meta::command);
    const std::string tag = fields::ScalarText(message, node::meta::tag);
    // The presence of the field decides, not its value: a message with an error field of 0 is an
    // answer too.
    const bool isAnswer = message.isMember(node::meta::error);

    boost::shared_ptr<ICommand> request;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_waitingCommands.find(tag);
        if (found != m_waitingCommands.end())
        {
            if (isAnswer)
            {
                request = found->second;
                // Whoever removes the entry under the lock settles the request, so an answer and a
                // timeout arriving together cannot both be delivered.
                m_waitingCommands.erase(found);
                request->CancelTimeout();
            }
            else
            {
                // A command of the service under the tag of one of our requests is still a
                // command: it is handled and answered, and the request keeps waiting.
                Core::Logging::Logger log(kLoggerName, 0);
                log.Warning("command '%s' carries the tag {%s} of a waiting request", command.c_str(), tag.c_str());
            }
        }
    }

    if (!isAnswer)
    {
        // The lock is already released, so a handler may send requests of its own. A command
        // without an entry in the map goes to the default handler.
        auto handler = m_handlers.find(command);
        boost::shared_ptr<ICommand> target = handler != m_handlers.end() ? handler->second : m_defaultCommandHandler;
        target->OnCommand(connection, message);
        if (m_controller)
        {
            // Reported after the handler has run, first as a command and then as general traffic.
            m_controller->OnServiceTalking(ICommandOwner::ETK_commands, true);
            m_controller->OnServiceTalking(ICommandOwner::ETK_any, true);
        }
        return;
    }

    // An answer that comes after its request timed out finds no entry and goes to the default
    // answer handler.
    boost::shared_ptr<ICommand> target = request ? request : m_defaultAnswerHandler;
    target->OnAnswer(connection, message);
    if (m_controller)
    {
        m_controller->OnServiceTalking(ICommandOwner::ETK_answers, true);
        m_controller->OnServiceTalking(ICommandOwner::ETK_any, true);
    }
}

// Does not lock, because SendCommand_GetLocalListDev calls it with m_lock held and the mutex
// cannot be taken twice.
time_t CCommandManager::Now() const
{
    return m_clock ? m_clock() : ::time(nullptr);
}

// Replaces the time source of the list rule. An empty function brings back the system time.
void CCommandManager::SetClock(std::function<time_t()> clock)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
}

// Applies to deferrals made from now on; a timer already running keeps its delay. With less than a
// second the deferred call can fall into the same clock second and be put off again.
void CCommandManager::SetListDeferral(boost::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_listDeferral = delay;
}

size_t CCommandManager::GetWaitingCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waitingCommands.size();
}

// Sends at most one list request per clock second. If four calls come within second 100, the first
// is sent at once and the other three become a single request 1.5 s after the last of them.
void CCommandManager::SendCommand_GetLocalListDev(ConnectionPtr connection)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const time_t now = Now();
        if (now == m_lastListSecond)
        {
            // Within the second of the last request: collapse into one call later, which
            // applies the same rule again.
            boost::shared_ptr<Core::WorkLoop> loop = m_controller ? m_controller->GetWorkLoop() : boost::shared_ptr<Core::WorkLoop>();
            if (!loop)
                return;
            // The older timer is replaced, so the delay counts from the latest call and that
            // call's connection is the one used.
            if (m_deferredListTimer != 0)
                loop->Cancel(m_deferredListTimer);
            boost::weak_ptr<CCommandManager> self = weak_from_this();
            m_deferredListTimer = loop->PerformAfter(m_listDeferral, [self, connection]() {
                // Goes through the whole method again, so it is put off once more if another list
                // request went out in the current second.
                if (Ptr manager = self.lock())
                    manager->SendCommand_GetLocalListDev(connection);
            });
            return;
        }
        // Noted before the lock is released, so a second thread asking in the same second is
        // deferred. The sending itself comes after the block because SendCommand takes m_lock.
        m_lastListSecond = now;
    }
    SendCommand(connection, boost::make_shared<CGetLocalListDevCommand>(this), -1);
}

// Like the wrappers after it, returns what SendCommand returns and hands commandId to the request
// object; the manager itself does not use that number.
bool CCommandManager::SendCommand_SetComputerName(ConnectionPtr connection, const std::string& nodeId,
                                                  const std::string& name, int timeoutMs, int commandId)
{
    return SendCommand(connection, boost::make_shared<CSetCompNameCommand>(this, nodeId, name, commandId), timeoutMs);
}

bool CCommandManager::SendCommand_SetDeviceDescription(ConnectionPtr connection, const std::string& deviceId,
                                                       const std::string& text, int timeoutMs, int commandId)
{
    return SendCommand(connection, boost::make_shared<CSetDevNameCommand>(this, deviceId, text, commandId), timeoutMs);
}

bool CCommandManager::SendCommand_LockDevice(ConnectionPtr connection, const std::string& deviceId, bool lock,
                                             int timeoutMs, int commandId)
{
    // The request holds the opposite flag: true unlocks.
    return SendCommand(connection, boost::make_shared<CSetAccessDeviceCommand>(this, deviceId, !lock, commandId),
                       timeoutMs);
}

bool CCommandManager::SendCommand_Connect(ConnectionPtr connection,
                                          boost::shared_ptr<corvanti::ConnectParameters> request, int timeoutMs,
                                          int commandId)
{
    return SendCommand(connection, boost::make_shared<CConnectRemoteDevCommand>(this, request, commandId), timeoutMs);
}

bool CCommandManager::SendCommand_Disconnect(ConnectionPtr connection, const std::string& connectionId, int timeoutMs,
                                             int commandId)
{
    return SendCommand(connection, boost::make_shared<CDisconnectRemoteDevCommand>(this, connectionId, commandId),
                       timeoutMs);
}

bool CCommandManager::SendCommand_ChangeConnectionParameters(ConnectionPtr connection, const std::string& connectionId,
                                                             const Json::Value& parameters, int timeoutMs,
                                                             int commandId)
{
    return SendCommand(
        connection,
        boost::make_shared<CChangeConnectionParametersCommand>(this, connectionId, parameters, commandId), timeoutMs);
}

bool CCommandManager::SendCommand_ForgetConnection(ConnectionPtr connection, const std::string& nodeId,
                                                   const std::string& deviceId, int timeoutMs, int commandId)
{
    return SendCommand(connection, boost::make_shared<CForgetConnectionCommand>(this, nodeId, deviceId, commandId),
                       timeoutMs);
}

bool CCommandManager::SendCommand_AddInvite(ConnectionPtr connection, const std::string& nodeId,
                                            const std::string& deviceId, const std::string& email, int timeoutMs,
                                            int commandId)
{
    return SendCommand(connection, boost::make_shared<CAddInviteCommand>(this, nodeId, deviceId, email, commandId),
                       timeoutMs);
}

bool CCommandManager::SendCommand_DelInvite(ConnectionPtr connection, const std::string& inviteId, int timeoutMs,
                                            int commandId)
{
    return SendCommand(connection, boost::make_shared<CDelInviteCommand>(this, inviteId, commandId), timeoutMs);
}

bool CCommandManager::SendCommand_AcceptInvite(ConnectionPtr connection, const std::string& inviteId, int timeoutMs,
                                               int commandId)
{
    return SendCommand(connection, boost::make_shared<CAcceptInviteCommand>(this, inviteId, commandId), timeoutMs);
}

bool CCommandManager::SendCommand_DeleteNode(ConnectionPtr connection, const std::string& nodeId, int timeoutMs,
                                             int commandId)
{
    return SendCommand(connection, boost::make_shared<CDelCompCommand>(this, nodeId, commandId), timeoutMs);
}

// Both callbacks are moved into the request; the manager never calls them itself, it only calls
// the request's OnAnswer or OnTimeout.
bool CCommandManager::SendCommand_SetCertificate(ConnectionPtr connection, const std::string& email,
                                                 const std::string& certificate, int timeoutMs, int commandId,
                                                 AnswerCallback onAnswer, TimeoutCallback onTimeout)
{
    return SendCommand(connection,
                       boost::make_shared<CSetCertificateCommand>(this, email, certificate, commandId,
                                                                  std::move(onAnswer), std::move(onTimeout)),
                       timeoutMs);
}

bool CCommandManager::SendCommand_SetComportName(ConnectionPtr connection, const std::string& nodeId,
                                                 const std::string& deviceId, const std::string& name, int timeoutMs,
                                                 int commandId)
{
    return SendCommand(connection,
                       boost::make_shared<CSetComportNameCommand>(this, nodeId, deviceId, name, commandId), timeoutMs);
}

bool CCommandManager::SendCommand_SetProxySettings(ConnectionPtr connection,
                                                   boost::shared_ptr<corvanti::ProxySettings> settings, int timeoutMs,
                                                   int commandId)
{
    return SendCommand(connection, boost::make_shared<CSetProxySettingsCommand>(this, settings, commandId), timeoutMs);
}

// Has no commandId to pass on, so the request is built from the manager alone.
bool CCommandManager::SendCommand_GetProxySettings(ConnectionPtr connection, int timeoutMs)
{
    return SendCommand(connection, boost::make_shared<CGetProxySettingsCommand>(this), timeoutMs);
}

} }
