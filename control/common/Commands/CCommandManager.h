#pragma once

#include "Commands/ICommand.h"

#include <boost/chrono/duration.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace corvanti {
class ConnectParameters;
class ProxySettings;
namespace JSON { class Connection; }
}

namespace corvanti { namespace control {

class ICommandOwner;

// Speaks the local service's protocol over one message connection: sends our requests under
// fresh tags and keeps them until their answer or time-out, and hands the service's own
// commands to their handlers.
class CCommandManager : public boost::enable_shared_from_this<CCommandManager>
{
public:
    typedef boost::shared_ptr<CCommandManager> Ptr;
    typedef std::shared_ptr<JSON::Connection> ConnectionPtr;
    typedef boost::function<void(int commandId, const Json::Value& answer)> AnswerCallback;
    typedef boost::function<void(int commandId)> TimeoutCallback;

    static Ptr Create(ICommandOwner* controller);
    ~CCommandManager();

    CCommandManager(const CCommandManager&) = delete;
    CCommandManager& operator=(const CCommandManager&) = delete;

    ICommandOwner* GetController() const { return m_controller; }

    void BuildHandlersMap();

    // Files the request under a fresh tag, hands it to the link without waiting for the peer,
    // then arms its time-out: a negative timeoutMs means the request's default, below 1 none.
    // A frame the link does not take ends the request as timed out. False (nothing filed or
    // sent) when there is no connection.
    bool SendCommand(ConnectionPtr connection, boost::shared_ptr<ICommand> request, int timeoutMs);

    // A message received from the local service, as compact JSON text; handled on the
    // controller's work loop.
    void Parse(ConnectionPtr connection, const std::string& text);
    void ParseInThread(ConnectionPtr connection, const std::string& text);
    // A decoded message, handled at once on the calling thread (the work loop) by the same
    // rules as its text: null (an undecodable frame) is traffic only, anything but an object
    // is dropped.
    void Handle(ConnectionPtr connection, const Json::Value& message);

    // Ends every waiting request through its time-out and drops a deferred device-list request.
    void ClearAllWaitingCommands();

    void RememberNodeId(const std::string& nodeId);
    std::string NextTag();
    std::string GetTagPrefix();
    void OnCommandTimeout(const std::string& tag);
    // A request whose frame the link did not take: it ends through its time-out, on the loop.
    void AbandonUnsent(const std::string& tag);

    // Asks for this computer's device tree, at most once per calendar second.
    void SendCommand_GetLocalListDev(ConnectionPtr connection);

    bool SendCommand_SetComputerName(ConnectionPtr connection, const std::string& nodeId, const std::string& name,
                                     int timeoutMs, int commandId);
    bool SendCommand_SetDeviceDescription(ConnectionPtr connection, const std::string& deviceId, const std::string& text,
                                          int timeoutMs, int commandId);
    bool SendCommand_LockDevice(ConnectionPtr connection, const std::string& deviceId, bool lock, int timeoutMs,
                                int commandId);
    bool SendCommand_Connect(ConnectionPtr connection, boost::shared_ptr<corvanti::ConnectParameters> request,
                             int timeoutMs, int commandId);
    bool SendCommand_Disconnect(ConnectionPtr connection, const std::string& connectionId, int timeoutMs, int commandId);
    bool SendCommand_ChangeConnectionParameters(ConnectionPtr connection, const std::string& connectionId,
                                                const Json::Value& parameters, int timeoutMs, int commandId);
    bool SendCommand_ForgetConnection(ConnectionPtr connection, const std::string& nodeId, const std::string& deviceId,
                                      int timeoutMs, int commandId);
    bool SendCommand_AddInvite(ConnectionPtr connection, const std::string& nodeId, const std::string& deviceId,
                               const std::string& email, int timeoutMs, int commandId);
    bool SendCommand_DelInvite(ConnectionPtr connection, const std::string& inviteId, int timeoutMs, int commandId);
    bool SendCommand_AcceptInvite(ConnectionPtr connection, const std::string& inviteId, int timeoutMs, int commandId);
    bool SendCommand_DeleteNode(ConnectionPtr connection, const std::string& nodeId, int timeoutMs, int commandId);
    bool SendCommand_SetCertificate(ConnectionPtr connection, const std::string& email, const std::string& certificate,
                                    int timeoutMs, int commandId, AnswerCallback onAnswer, TimeoutCallback onTimeout);
    bool SendCommand_SetComportName(ConnectionPtr connection, const std::string& nodeId, const std::string& deviceId,
                                    const std::string& name, int timeoutMs, int commandId);
    bool SendCommand_SetProxySettings(ConnectionPtr connection, boost::shared_ptr<corvanti::ProxySettings> settings,
                                      int timeoutMs, int commandId);
    bool SendCommand_GetProxySettings(ConnectionPtr connection, int timeoutMs);

    static time_t GetLaunchTime() { return m_launchTime; }

    // The calendar clock of the device-list rule and the delay of a deferred device-list
    // request; tests shorten them.
    void SetClock(std::function<time_t()> clock);
    void SetListDeferral(boost::chrono::milliseconds delay);

    // The number of requests waiting for their answer.
    size_t GetWaitingCount() const;

private:
    explicit CCommandManager(ICommandOwner* controller);

    void HandleObject(const ConnectionPtr& connection, const Json::Value& message);

    time_t Now() const;

    mutable std::mutex m_lock;
    std::unordered_map<std::string, boost::shared_ptr<ICommand>> m_waitingCommands;
    ICommandOwner* m_controller = nullptr;
    std::string m_tagPrefix;
    std::string m_nodeId;
    std::unordered_map<std::string, boost::shared_ptr<ICommand>> m_handlers;
    boost::shared_ptr<ICommand> m_defaultCommandHandler;
    boost::shared_ptr<ICommand> m_defaultAnswerHandler;
    time_t m_lastListSecond = 0;
    uint64_t m_deferredListTimer = 0;

    std::function<time_t()> m_clock;
    boost::chrono::milliseconds m_listDeferral;

    static std::atomic<int64_t> m_tagCounter;
    static const time_t m_launchTime;
};

} }
