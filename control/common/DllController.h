#pragma once

#include "Commands/ICommandOwner.h"
#include "EventCallback.h"
#include "JSON/Connection.h"
#include "ListFromCsv.h"
#include "ManualEvent.h"
#include "Net/HTTPS.h"
#include "SetCmdResult.h"

#include <boost/chrono/duration.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <json/value.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvanti {
class ProxySettings;
namespace Core { class WorkLoop; }
namespace IO { class Transport; }
namespace Net { class TCPConnector; }
}

namespace corvanti { namespace control {

class CCommandManager;
class CDllModel;
class CLoginFsm;
class IDllEvent;

// The engine behind the C interface: owns the work loop "wl:dll", the TLS link to the local
// service and its command manager, the event queue with the application's callback, the table
// of asynchronous commands and the login sequence. Exactly one exists while the library is
// initialised; it is made by Create and held by a shared pointer.
//
// Locks, in the order in which they may be taken: the command manager's lock, then the
// command lock, then the model's tree lock or the proxy lock; the events lock and the timer
// lock are never held together and never under the command lock; the fire lock is only tried
// by code off the work loop. The member lock and the connection lock are leaves.
class CDllController : public ICommandOwner
{
public:
    // The state of the link as this controller logs and reports it.
    enum EPipeState : int32_t
    {
        EPS_not_connected = 0,
        EPS_still_not_connected = 1,
        EPS_connected = 2,
        EPS_disconnected = 3,
        EPS_still_disconnected = 4,
        EPS_connected_but_dont_talking = 5,
    };

    // The timing of the link. Tests shorten it; set it before Start.
    struct Timing
    {
        // The tick of the link checks: while the link is down a check runs every third tick,
        // the first one tick after Start. A link that is up is not checked on a timer: its
        // failure arms the next check after the pause below (relinkPause, or more).
        boost::chrono::milliseconds pipeTimer{ 200 };
        // The pause between a link's failure and the next attempt: relinkPause after a link that
        // held for stableLink. A link that fails sooner counts as an outage, and the pause after
        // it doubles with each such link in a row (relinkPause, twice it, four times, ...) up to
        // relinkPauseMax; the next link is on trial, reported up only once it has held for
        // stableLink or has said much (its trial then ends, but failing before stableLink it
        // still counts as failing at once).
        boost::chrono::milliseconds relinkPause{ 1000 };
        boost::chrono::milliseconds relinkPauseMax{ 8000 };
        boost::chrono::milliseconds stableLink{ 2000 };
        // Frame limits and the length of one keep-alive second (a ping every 10 of them).
        JSON::ConnectionLimits connection;
    };

    // Unmergeable events (chat, connection status, banners) that may wait at once; past it the
    // oldest of them is dropped.
    static const size_t kMaxFloodableEvents = 10000;

    static std::shared_ptr<CDllController> Create();
    ~CDllController() override;

    CDllController(const CDllController&) = delete;
    CDllController& operator=(const CDllController&) = delete;

    // ---- Start, stop and the link to the local service

    void SetModel(std::shared_ptr<CDllModel> model);
    std::shared_ptr<CDllModel> GetModel() const override;
    boost::shared_ptr<Core::WorkLoop> GetWorkLoop() const override;
    boost::shared_ptr<CCommandManager> GetCommandManager() const;
    std::shared_ptr<JSON::Connection> GetConnection() const;
    std::shared_ptr<CLoginFsm> GetLoginFsm() const { return m_loginFsm; }
    void SetTiming(const Timing& timing);

    // Starts the background work on the caller's thread: fallback log, TLS library, work loop,
    // command manager and the first link check, whose outcome it waits for a moment only.
    void Start();
    // Silences the model, ends the link, fails every waiting command and stops the work loop.
    void Stop();
    bool IsStarted() const { return m_started.load(); }

    // One check of the link: true when a link exists. Otherwise an attempt starts, unless one
    // is under way; it connects and runs the TLS handshake off the work loop, and its outcome
    // reaches the loop later (a new link, or the failure step and the next check).
    bool CheckPipe();
    // A check on the work loop; while the link stays down it arms the next one.
    void OnPipeTimer();
    EPipeState GetPipeState() const { return static_cast<EPipeState>(m_pipeState.load()); }

    void OnRecvJsonFromPipe(const std::string& cmd, const std::string& tag, const Json::Value& message);
    void OnErrorFromPipe(const boost::system::error_code& error);
    void OnServiceTalking(ETalkingKind kind, bool talking) override;
    void SendPipeGetLocalList();
    void OnRequestLogin(const Json::Value& message) override;
    void OnRequiredSoftwareUpgrade() override;
    void OnStatusChanged();
    void OnNodeChanged(const std::string& nodeId);
    // The "server_error" of the latest accepted "request_login".
    std::string GetLoginServerError() const;

    // ---- Event queue and callback

    // Queues an event (merged with a waiting one of the same name and id); false when the
    // queue is disabled and the event was dropped.
    bool AddEvent(std::shared_ptr<IDllEvent> event);
    void SetEventCallback(CV_EVENT_CALLBACK callback);
    void EnableEventsQueue(bool enable);
    bool HasNewEvents();
    // Arms the callback 10 ms from now (at most ten times between two callbacks), due then
    // even while the loop is busy.
    void MaybeFireCallback();
    // The callback timer's operation, on the work loop.
    void DoFireCallback();
    // Up to max waiting events (all when max is negative) as JSON array text; "" when none wait.
    std::string GetEvents(int max);
    bool GetNextEventAsJson(Json::Value& out);

    // ---- Asynchronous commands

    int GetNextCmdId();
    int CreateAsyncCommand(const std::string& name, int timeout, Json::Value parameters,
                           const Json::Value& privateData = Json::Value());
    int ConfirmAsyncCommandStarted(int id, bool started);
    // Takes the result by value: a converted answer is moved into the record, not copied.
    void SetCmdResult(int id, Json::Value result) override;
    void SetCmdTimeout(int id) override;
    // Takes the record out of the table; an empty object when there is none.
    Json::Value PopCmdResult(int id);

    int ConnectDeviceAsync(const std::string& computer, const std::string& device, const Json::Value& parameters,
                           int timeout);
    int DisconnectDeviceAsync(const std::string& computer, const std::string& device, int timeout);
    int ChangeConnectionParametersAsync(const std::string& computer, const std::string& device,
                                        const Json::Value& parameters, int timeout);
    int ForgetConnectionAsync(const std::string& computer, const std::string& device, int timeout);
    int MakeInviteAsync(const std::string& computer, const std::string& device, const std::string& email, int timeout);
    int DeleteInviteAsync(const std::string& inviteId, int timeout);
    int AcceptInviteAsync(const std::string& inviteId, int timeout);
    int SetDeviceDescriptionAsync(const std::string& device, const std::string& text, int timeout);
    int LockDeviceAsync(const std::string& device, bool lock, int timeout);
    int SetComportNameAsync(const std::string& computer, const std::string& device, const std::string& name,
                            int timeout);
    int SetComputerNameAsync(const std::string& computer, const std::string& name, int timeout);
    int LogoutComputerAsync(const std::string& computer, int timeout);
    int LoginComputerAsync(const std::string& email, const std::string& password, int timeout);
    int SetProxySettingsAsync(const Json::Value& settings, int timeout);

    bool CheckEmailPasswd(const std::string& email, const std::string& password);

    // ---- Web-service requests

    // Sends a signed form to the web service; the shaped result reaches callback on the work
    // loop 100 ms after the exchange ended. False when the request was not started (the
    // callback is then never called).
    bool PerformHTTPSRequest(const std::string& path, const Net::HTTPS::Params& params, int id,
                             FSetCmdResult callback);
    // The request's completions, on its own thread.
    void OnHTTPSResponse(const std::string& path, const int id, FSetCmdResult callback, unsigned int status,
                         const std::string& body);
    void OnHTTPSError(const std::string& path, const int id, FSetCmdResult callback, const std::string& error);
    int ResetAllNodesAsync(const std::string& email, const std::string& password, int timeout_ms);

    void OnProxySettingsAnswer(const Json::Value& settings) override;
    void OnProxySettingsRefused() override;
    void OnLogoutNode(const std::string& nodeIds);
    // Waits up to timeout ms (10000 when below 1) for the local service's proxy settings, then
    // hands out the last known ones; false without a link, at once when the link ends during
    // the wait, and while the service has reported none (silent or refusing), so that no caller
    // takes the defaults for its settings.
    bool GetProxySettingsSync(Json::Value& out, int timeout);

    void SetMiscInfo(const std::string& email, const std::string& serverVersion) override;
    void GetMiscInfo(Json::Value& out) const;
    void AddBanners(const Json::Value& banners) override;
    void SetConnectionStatus(const Json::Value& body) override;
    void ChatNotifyMessage(const Json::Value& message) override;
    void ChatNotifyStatus(const Json::Value& message) override;

private:
    // Takes the oldest waiting event out of the queue; none without a model (bodies need it).
    std::shared_ptr<IDllEvent> TakeNextEvent();
    friend struct DllControllerTestAccess;

    CDllController();

    void WireModelCallbacks(const std::shared_ptr<CDllModel>& model);
    void SetUpFallbackLog();
    bool PipeFailure();
    // Arms the next link check after delay, replacing an armed one.
    void ArmPipeCheck(boost::chrono::milliseconds delay);
    // The link's state and the model's pipe status for a link that is up.
    void ReportPipeUp();
    // A link on trial (made after links that failed right after their handshake) that has held.
    void OnPipeHeld(const std::weak_ptr<JSON::Connection>& connection);
    // Ends the trial: the link is reported up and what it has said so far is handled.
    void EndTrial();
    // The steps of one link attempt: the connector's socket and the TLS handshake on the
    // connector's thread, the outcome on the work loop (an empty transport: it failed).
    void OnPipeSocket(int socket, const std::string& peer);
    std::shared_ptr<IO::Transport> PipeHandshake(int socket, const std::string& peer);
    void FinishPipeCheck(const std::shared_ptr<IO::Transport>& transport);
    bool EstablishPipe(const std::shared_ptr<IO::Transport>& transport);
    bool IsCurrentConnection(const std::weak_ptr<JSON::Connection>& connection) const;
    // The node id that a computer argument names ("local" is this computer).
    std::string ResolveNodeId(const std::string& computer) const;
    typedef std::shared_ptr<JSON::Connection> Link;
    typedef std::function<bool(const Link& link, CCommandManager& manager, int id)> AsyncSend;
    // The steps every asynchronous operation shares: with the link, the command manager and the
    // model present, files the record under a new id, sends through send and confirms the start.
    // The id, or 0 when nothing was started.
    int StartAsyncCommand(const char* name, int timeout, Json::Value fields, const AsyncSend& send,
                          const Json::Value& hidden = Json::Value());
    // Drops the oldest unmergeable event; under the events lock.
    void DropOldestFloodableEvent();
    // Hands a shaped web-service result to its callback on the work loop.
    void DeliverHTTPSResult(const int id, const FSetCmdResult& callback, const Json::Value& result);

    // This controller's own pointer: a web request's completion holds it weakly, so that a
    // request that outlives the controller finds it gone instead of freed.
    std::weak_ptr<CDllController> m_self;

    // Guards the model, the work loop and the command manager pointers.
    mutable std::mutex m_memberLock;
    std::shared_ptr<CDllModel> m_model;
    boost::shared_ptr<CCommandManager> m_commandManager;
    boost::shared_ptr<Core::WorkLoop> m_workLoop;

    // Guards the connection, the started flag's changes, the link attempt under way and the
    // socket of its handshake: Stop cancels the one and shuts the other down, so that neither
    // holds it.
    mutable std::mutex m_connectionLock;
    std::shared_ptr<JSON::Connection> m_connection;
    // Kept from one attempt to the next (its thread with it), made again when the connect limit
    // changes; m_pipeAttempt while one runs.
    std::shared_ptr<Net::TCPConnector> m_pipeConnector;
    long m_pipeConnectLimitMs = 0;
    bool m_pipeAttempt = false;
    int m_handshakeSocket = -1;
    // Set when the first attempt after Start has ended, which Start waits for a moment.
    ManualEvent m_firstCheckDone;
    std::atomic<bool> m_firstCheck{ false };

    std::atomic<int32_t> m_pipeState{ EPS_not_connected };
    // When the current link was made, and how many links in a row failed right after their
    // handshake (on the work loop, and in Start before it runs checks).
    std::chrono::steady_clock::time_point m_pipeMadeAt;
    int m_shortLinks = 0;
    // While the link is on trial its messages wait here, so that a link that fails at once
    // shows nothing of what it said; m_trialBytes is about what they hold.
    bool m_onTrial = false;
    std::vector<Json::Value> m_trialMessages;
    size_t m_trialBytes = 0;
    // Changes whenever a link ends, so that a wait for its answer ends with it.
    std::atomic<uint64_t> m_linkEnds{ 0 };
    std::atomic<uint32_t> m_silentMask{ 0 };
    std::atomic<bool> m_started{ false };
    Timing m_timing;
    // The one armed link check (0: none); the first check and a failure may arm it at once.
    std::mutex m_pipeTimerLock;
    uint64_t m_pipeTimerId = 0;

    std::mutex m_fireLock;
    std::atomic<CV_EVENT_CALLBACK> m_eventCallback{ nullptr };
    std::mutex m_timerLock;
    uint64_t m_fireTimerId = 0;
    int m_postponements = 0;

    std::mutex m_eventsLock;
    bool m_newEvents = false;
    bool m_queueEnabled = false;
    bool m_queueModeSet = false;
    std::deque<std::shared_ptr<IDllEvent>> m_events;
    // Name and id of every waiting event, so that a duplicate is found without a scan.
    std::unordered_set<std::string> m_waitingKeys;
    size_t m_floodableEvents = 0;
    uint64_t m_droppedEvents = 0;

    std::mutex m_commandLock;
    std::map<int, Json::Value> m_commands;
    int m_nextCommandId = 1;

    // Guards the e-mail, the server version and the login server error.
    mutable std::mutex m_infoLock;
    std::string m_email;
    std::string m_serverVersion;
    std::string m_loginServerError;

    std::shared_ptr<CLoginFsm> m_loginFsm;

    ManualEvent m_proxyEvent;
    mutable std::mutex m_proxyLock;
    boost::shared_ptr<ProxySettings> m_proxySettings;
    bool m_proxySettingsKnown = false;
};

} }
