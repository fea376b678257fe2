#include "DllController.h"

#include "Commands/CCommandManager.h"
#include "Commands/MessageFields.h"
#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "DllModel.h"
#include "Events/CDllEventComputer.h"
#include "Events/CDllEventLogin.h"
#include "Events/CDllEventStatus.h"
#include "IO/SSLTransport.h"
#include "IO/Transport.h"
#include "JSON/HeldBytes.h"
#include "JSON/ValueText.h"
#include "LoginFsm.h"
#include "Net/TCPConnector.h"
#include "Platform/Platform.h"
#include "Protocol/Daemon.h"
#include "SSL/SSL.h"
#include "Settings/Global.h"
#include "Settings/Network.h"

#include <boost/bind/bind.hpp>

#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace corvanti { namespace control {

using Core::Logging::Logger;
namespace daemon = protocolv3::daemon;

namespace {

const char* const kConnectionName = "Daemon";
const boost::chrono::seconds kPingInterval(10);
// Ticks of the link timer between two checks while the link is down (600 ms).
const int kTicksWhileDown = 3;
// Messages a link on trial may hold back; a service that says this much (or the connection's
// backlog bound in bytes) has said enough to be shown, and its trial ends.
const size_t kMaxTrialMessages = 1000;

const char* StateName(int32_t state)
{
    switch (state) {
    case CDllController::EPS_not_connected: return "EPS_not_connected";
    case CDllController::EPS_still_not_connected: return "EPS_still_not_connected";
    case CDllController::EPS_connected: return "EPS_connected";
    case CDllController::EPS_disconnected: return "EPS_disconnected";
    case CDllController::EPS_still_disconnected: return "EPS_still_disconnected";
    case CDllController::EPS_connected_but_dont_talking: return "EPS_connected_but_dont_talking";
    }
    return "?";
}

}

bool CDllController::CheckPipe()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Verbose("Verifying connection to service(daemon) ...");
    if (GetConnection()) {
        log.Verbose("still connected.");
        return true;
    }
    log.Debug("No connection to service(daemon).");

    // The local service is on this machine: its connect has a short limit of its own.
    const long limitMs = Settings::Network::LocalConnectTimeoutMs();
    bool renew = false;
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        renew = !m_pipeConnector || m_pipeConnectLimitMs != limitMs;
    }
    std::shared_ptr<Net::TCPConnector> fresh =
        renew ? Net::TCPConnector::Create(Net::TCPConnector::DirectOnly, limitMs) : std::shared_ptr<Net::TCPConnector>();
    std::shared_ptr<Net::TCPConnector> replaced;  // let go after the lock: it waits for its thread
    std::shared_ptr<Net::TCPConnector> connector;
    bool launched = false;
    {
        const std::string host = Settings::Global::Get("gui_host", Settings::Global::Default::gui_host);
        const std::string port = Settings::Global::Get("gui_port", Settings::Global::Default::gui_port);
        std::lock_guard<std::mutex> lock(m_connectionLock);
        if (!m_started || m_pipeAttempt)
            return false;  // stopping, or an attempt is under way already
        if (fresh) {
            replaced.swap(m_pipeConnector);
            m_pipeConnector = fresh;
            m_pipeConnectLimitMs = limitMs;
        }
        connector = m_pipeConnector;
        // Marked before it runs, so that Stop always finds it; its callback waits for this lock.
        if (connector) {
            m_pipeAttempt = true;
            launched = connector->Connect(host, port, [this](int socket, std::string peer) { OnPipeSocket(socket, peer); });
            m_pipeAttempt = launched;
        }
    }
    if (!connector)
        log.Error("Failed to create TCPConnector. So we're unable to connect to the local service.");
    if (!launched) {
        // The outcome reaches the loop as every other one does.
        if (boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop())
            loop->Perform([this] { FinishPipeCheck(IO::Transport::Ptr()); });
    }
    return false;
}

void CDllController::OnPipeSocket(int socket, const std::string& peer)
{
    IO::Transport::Ptr transport = socket > 0 ? PipeHandshake(socket, peer) : IO::Transport::Ptr();
    boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop();
    if (loop && loop->Perform([this, transport] { FinishPipeCheck(transport); }))
        return;
    if (transport)
        transport->Shutdown();  // stopped meanwhile
}

IO::Transport::Ptr CDllController::PipeHandshake(int socket, const std::string& peer)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        if (!m_started) {
            ::close(socket);
            log.Info("link check abandoned: stopping");
            return IO::Transport::Ptr();
        }
        m_handshakeSocket = socket;
    }

    log.Info("Connected to Daemon. Creating SSL Transport...");
    // The service is local: a handshake that takes seconds is a service that will not finish it.
    IO::Transport::Ptr transport = IO::CreateSSLTransport(peer, socket, SSL::CreateContextDH(), false, nullptr,
                                                          static_cast<int>(Settings::Network::LocalHandshakeTimeoutMs()));
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        m_handshakeSocket = -1;
    }
    if (!transport) {
        log.Error("Failed to create SSL Transport to Daemon.");
        ::close(socket);
    }
    return transport;
}

void CDllController::FinishPipeCheck(const IO::Transport::Ptr& transport)
{
    {
        // The connector stays for the next attempt; its thread waits for it.
        std::lock_guard<std::mutex> lock(m_connectionLock);
        m_pipeAttempt = false;
    }

    const bool first = m_firstCheck.exchange(false);
    const bool linked = transport ? EstablishPipe(transport) : PipeFailure();
    // A link that is up needs no timer: its failure arms the next check (OnErrorFromPipe).
    if (!linked && m_started)
        ArmPipeCheck(m_timing.pipeTimer * (first ? 1 : kTicksWhileDown));
    m_firstCheckDone.Update(true);
}

bool CDllController::EstablishPipe(const IO::Transport::Ptr& transport)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!m_started) {
        transport->Shutdown();
        log.Info("link check abandoned: stopping");
        return false;
    }

    log.Info("pipe is connected, start reading");
    // The requests of the old link end first, while no link is installed: what they report
    // (an abandoned device-list request reports the answers silent) says nothing of the new one.
    boost::shared_ptr<CCommandManager> manager = GetCommandManager();
    if (manager)
        manager->ClearAllWaitingCommands();
    m_silentMask = 0;
    // After links that failed right after their handshake, this one is on trial: the outage
    // stays reported until it has held, so that a service that keeps closing is not shown up.
    const bool onTrial = m_shortLinks > 0;
    m_onTrial = onTrial;
    m_trialMessages.clear();
    m_trialBytes = 0;
    if (onTrial)
        log.Info("link on trial after %d that failed at once", m_shortLinks);
    else
        ReportPipeUp();

    const std::string tagPrefix = "daemon-" + Platform::GetConsoleUser() + "-" +
                                  std::to_string(static_cast<long long>(::time(nullptr))) + "-";
    JSON::ConnectionLimits limits = m_timing.connection;
    limits.sendTimeout = boost::chrono::milliseconds(Settings::Network::LocalSendTimeoutMs());
    std::shared_ptr<JSON::Connection> connection =
        JSON::Connection::Create(transport, kConnectionName, tagPrefix, limits);
    m_pipeMadeAt = std::chrono::steady_clock::now();
    {
        // Installed before it reads, so that its first failure always finds it in place.
        std::lock_guard<std::mutex> lock(m_connectionLock);
        if (m_started)
            m_connection = connection;
    }
    std::weak_ptr<JSON::Connection> weak = connection;
    connection->Launch(boost::bind(&CDllController::OnRecvJsonFromPipe, this, boost::placeholders::_1,
                                   boost::placeholders::_2, boost::placeholders::_3),
                       [this, weak](const boost::system::error_code& error) {
                           // Only the failure of the link in use ends it.
                           if (IsCurrentConnection(weak))
                               OnErrorFromPipe(error);
                       },
                       GetWorkLoop());
    connection->Ping(kPingInterval, false);
    if (GetConnection() != connection) {
        // Stopped, or already failed, while it was being made: nothing of it may stay behind.
        connection->Terminate();
        log.Info("link lost while it was being made");
        return false;
    }

    if (onTrial) {
        boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop();
        if (loop)
            loop->PerformAfter(m_timing.stableLink, [this, weak] { OnPipeHeld(weak); });
    }
    if (manager)
        manager->SendCommand_GetProxySettings(connection, -1);
    return true;
}

void CDllController::ReportPipeUp()
{
    m_pipeState = m_silentMask.load() != 0 ? EPS_connected_but_dont_talking : EPS_connected;
    if (std::shared_ptr<CDllModel> model = GetModel()) {
        model->OnPipeConnected(true);
        // A link that was silent before it dropped would otherwise stay "broken": the model's
        // pipe status does not change from connected to connected.
        model->SetPipeBroken(m_silentMask.load() != 0);
    }
}

void CDllController::OnPipeHeld(const std::weak_ptr<JSON::Connection>& connection)
{
    if (!m_started || !m_onTrial || !IsCurrentConnection(connection))
        return;  // failed meanwhile (its failure was counted), or proved by what it said
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("link held after %d that failed at once", m_shortLinks);
    // Only a link that has held proves the service: one whose trial ended by what it said and
    // that fails before this still counts as failing at once.
    m_shortLinks = 0;
    EndTrial();
}

void CDllController::EndTrial()
{
    m_onTrial = false;
    ReportPipeUp();
    std::vector<Json::Value> messages;
    messages.swap(m_trialMessages);
    m_trialBytes = 0;
    boost::shared_ptr<CCommandManager> manager = GetCommandManager();
    for (const Json::Value& message : messages) {
        if (manager && GetConnection())
            manager->Handle(GetConnection(), message);
    }
}

bool CDllController::IsCurrentConnection(const std::weak_ptr<JSON::Connection>& connection) const
{
    std::shared_ptr<JSON::Connection> current = connection.lock();
    return current && current == GetConnection();
}

bool CDllController::PipeFailure()
{
    Logger log(__PRETTY_FUNCTION__, 0);
    if (!m_started) {
        // The check ended because of the stop: nothing to report.
        log.Info("link check abandoned: stopping");
        return false;
    }
    std::shared_ptr<CDllModel> model = GetModel();
    const int32_t state = m_pipeState.load();
    switch (state) {
    case EPS_not_connected:
        log.Info("EPS_not_connected -> EPS_still_not_connected");
        m_pipeState = EPS_still_not_connected;
        if (model)
            model->OnPipeConnected(false);
        break;
    case EPS_connected:
    case EPS_connected_but_dont_talking:
        log.Info("%s -> EPS_disconnected", StateName(state));
        m_pipeState = EPS_disconnected;
        if (model)
            model->OnPipeConnected(false);
        break;
    case EPS_disconnected:
        log.Info("EPS_disconnected -> EPS_still_disconnected");
        m_pipeState = EPS_still_disconnected;
        break;
    default:
        log.Info("default (%d)", static_cast<int>(state));
        break;
    }
    return false;
}

void CDllController::OnPipeTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_pipeTimerLock);
        m_pipeTimerId = 0;
    }
    if (!m_started)
        return;  // stopping: the checks end here
    // An attempt that fails arms the next check itself.
    CheckPipe();
}

void CDllController::ArmPipeCheck(boost::chrono::milliseconds delay)
{
    boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop();
    std::lock_guard<std::mutex> lock(m_pipeTimerLock);
    if (loop && m_pipeTimerId != 0)
        loop->Cancel(m_pipeTimerId);
    m_pipeTimerId = loop ? loop->PerformAfter(delay, boost::bind(&CDllController::OnPipeTimer, this))
                         : 0;
    if (m_pipeTimerId == 0) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Debug("pipe timer not restared. Workloop is %s", loop && loop->IsActive() ? "active" : "stopped");
    }
}

void CDllController::OnRecvJsonFromPipe(const std::string& /*cmd*/, const std::string& /*tag*/,
                                        const Json::Value& message)
{
    // Handled here and now, on the loop: the connection counts a message as handled once this
    // returns, and reads no further than its bound ahead of it. A link on trial's are held back
    // until it has held; held ones count as handled, so they have a bound of their own, in
    // messages and in bytes (the connection's).
    if (m_onTrial) {
        const size_t maxBytes = m_timing.connection.maxBacklogBytes;
        const size_t bytes = JSON::HeldBytes(message, maxBytes);
        if (m_trialMessages.size() + 1 < kMaxTrialMessages && m_trialBytes + bytes <= maxBytes) {
            m_trialMessages.push_back(message);
            m_trialBytes += bytes;
            return;
        }
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("link on trial has said %zu messages of %zu bytes: shown before it has held",
                 m_trialMessages.size() + 1, m_trialBytes + bytes);
        EndTrial();  // what it held is handled first, then this
    }
    boost::shared_ptr<CCommandManager> manager = GetCommandManager();
    if (!manager)
        return;
    manager->Handle(GetConnection(), message);
}

void CDllController::OnErrorFromPipe(const boost::system::error_code& error)
{
    std::shared_ptr<JSON::Connection> connection;
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        connection.swap(m_connection);
    }
    if (!connection)
        return;
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("link to the service failed: %s", error.message().c_str());
    ++m_linkEnds;
    m_proxyEvent.Wake();
    m_onTrial = false;
    m_trialMessages.clear();
    m_trialBytes = 0;
    connection->Terminate();
    // No answer comes over a failed link: its requests end now, as their time-outs would.
    if (boost::shared_ptr<CCommandManager> manager = GetCommandManager())
        manager->ClearAllWaitingCommands();
    if (!m_started)
        return;

    // Never made again at once: a service that closes every link right after its handshake
    // would have it made again and again, as fast as handshakes go.
    const std::chrono::milliseconds stable(m_timing.stableLink.count());
    if (std::chrono::steady_clock::now() - m_pipeMadeAt >= stable) {
        m_shortLinks = 0;
        ArmPipeCheck(m_timing.relinkPause);
        return;
    }
    // A link that fails right after its handshake is no link: the outage is reported now, and
    // each such link in a row waits longer for the next.
    // (A link on trial has told the model nothing: its messages were held back. One whose trial
    // ended by what it said was shown up, and counts here all the same, so a service that says
    // much and closes gets the growing pause too.)
    PipeFailure();
    const int doublings = std::min(m_shortLinks, 16);
    ++m_shortLinks;
    const boost::chrono::milliseconds pause(
        std::min<long long>(m_timing.relinkPause.count() << doublings, m_timing.relinkPauseMax.count()));
    log.Info("link failed right after its handshake (%d in a row): next attempt in %lld ms", m_shortLinks,
             static_cast<long long>(pause.count()));
    ArmPipeCheck(pause);
}

void CDllController::OnServiceTalking(ETalkingKind kind, bool talking)
{
    // Without a link the reports come from its abandoned requests: they say nothing of the
    // next link.
    if (!GetConnection())
        return;
    const uint32_t bit = 1u << static_cast<unsigned>(kind);
    const uint32_t old = m_silentMask.load();
    const uint32_t mask = talking ? (old & ~bit) : (old | bit);
    m_silentMask = mask;
    if ((old == 0) == (mask == 0))
        return;

    Logger log(__PRETTY_FUNCTION__, 0);
    std::shared_ptr<CDllModel> model = GetModel();
    if (mask != 0 && m_pipeState == EPS_connected) {
        log.Info("pipe connected but service don't talking");
        m_pipeState = EPS_connected_but_dont_talking;
        if (model)
            model->SetPipeBroken(true);
    } else if (mask == 0 && m_pipeState == EPS_connected_but_dont_talking) {
        log.Info("pipe connected and service again talking");
        m_pipeState = EPS_connected;
        if (model)
            model->SetPipeBroken(false);
        SendPipeGetLocalList();
    }
}

void CDllController::SendPipeGetLocalList()
{
    std::shared_ptr<JSON::Connection> connection = GetConnection();
    boost::shared_ptr<CCommandManager> manager = GetCommandManager();
    if (connection && manager)
        manager->SendCommand_GetLocalListDev(connection);
}

void CDllController::OnRequestLogin(const Json::Value& message)
{
    const std::string name = fields::ScalarText(message, daemon::param::name);
    const std::string hid = fields::ScalarText(message, daemon::param::hid);
    const std::string csr = fields::ScalarText(message, daemon::param::csr);
    const std::string serverError = fields::ScalarText(message, daemon::param::server_error);
    if (!m_loginFsm || !m_loginFsm->OnLoginRequest(name, hid, csr))
        return;
    if (std::shared_ptr<CDllModel> model = GetModel())
        model->SetRequestLogin();
    {
        std::lock_guard<std::mutex> lock(m_infoLock);
        m_loginServerError = serverError;
    }
    AddEvent(std::make_shared<CDllEventLogin>());
}

std::string CDllController::GetLoginServerError() const
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_loginServerError;
}

void CDllController::OnRequiredSoftwareUpgrade()
{
    if (std::shared_ptr<CDllModel> model = GetModel())
        model->SetRequiredSoftwareUpgrade();
}

void CDllController::OnStatusChanged()
{
    AddEvent(std::make_shared<CDllEventStatus>());
}

void CDllController::OnNodeChanged(const std::string& nodeId)
{
    AddEvent(std::make_shared<CDllEventComputer>(nodeId));
}

} }
