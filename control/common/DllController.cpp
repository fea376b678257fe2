#include "DllController.h"

#include "Commands/CCommandManager.h"
#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "DllModel.h"
#include "LoginFsm.h"
#include "Net/TCPConnector.h"
#include "Platform/Platform.h"
#include "ProxySettings.h"
#include "SSL/SSL.h"
#include "Settings/Paths.h"

#include <boost/bind/bind.hpp>

#include <sys/socket.h>

#include <cstdio>

namespace corvanti { namespace control {

using Core::Logging::Logger;

namespace {

const char* const kWorkLoopName = "wl:dll";
const char* const kFallbackLogName = "dll";
const char* const kFallbackLogExtension = ".log";
const int kFallbackLogMaxSize = 10485760;
const int kFallbackLogBackups = 5;
const int kFallbackLogLevel = 3;
// How long Start waits for the first link attempt; a local service links within a few ms.
const unsigned kFirstCheckWaitMs = 500;

}

std::shared_ptr<CDllController> CDllController::Create()
{
    std::shared_ptr<CDllController> controller(new CDllController());
    controller->m_self = controller;
    return controller;
}

CDllController::CDllController()
    : m_proxySettings(ProxySettings::Create())
{
    m_loginFsm = CLoginFsm::Create(this);
}

CDllController::~CDllController()
{
    if (m_started)
        Stop();
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        m_workLoop.reset();
    }
    SetModel(std::shared_ptr<CDllModel>());
    // The manager's requests call back into this controller while it abandons them.
    boost::shared_ptr<CCommandManager> manager;
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        manager.swap(m_commandManager);
    }
    manager.reset();
}

void CDllController::SetModel(std::shared_ptr<CDllModel> model)
{
    std::shared_ptr<CDllModel> old;
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        old = m_model;
    }
    if (old)
        old->ResetAllCallbacks();
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        m_model = model;
    }
    if (model)
        WireModelCallbacks(model);
}

void CDllController::WireModelCallbacks(const std::shared_ptr<CDllModel>& model)
{
    model->SetStatusChangedCallback(boost::bind(&CDllController::OnStatusChanged, this));
    model->SetNodeChangedCallback(boost::bind(&CDllController::OnNodeChanged, this, boost::placeholders::_1));
}

std::shared_ptr<CDllModel> CDllController::GetModel() const
{
    std::lock_guard<std::mutex> lock(m_memberLock);
    return m_model;
}

boost::shared_ptr<Core::WorkLoop> CDllController::GetWorkLoop() const
{
    std::lock_guard<std::mutex> lock(m_memberLock);
    return m_workLoop;
}

boost::shared_ptr<CCommandManager> CDllController::GetCommandManager() const
{
    std::lock_guard<std::mutex> lock(m_memberLock);
    return m_commandManager;
}

std::shared_ptr<JSON::Connection> CDllController::GetConnection() const
{
    std::lock_guard<std::mutex> lock(m_connectionLock);
    return m_connection;
}

void CDllController::SetTiming(const Timing& timing)
{
    if (m_started) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Warning("timing ignored: the controller runs");
        return;
    }
    m_timing = timing;
}

void CDllController::SetUpFallbackLog()
{
    if (Core::Logging::Initialized())
        return;  // the application logs, and the library with it
    const std::string directory = Settings::Paths::GetLogs(Platform::IsLaunchedAsRoot());
    if (directory.empty()) {
        // A directory that is not ours is never written to; the library then logs nowhere.
        std::fprintf(stderr, "dll: no usable log directory; logging stays off\n");
        return;
    }
    Core::Logging::Writer* writer = Core::Logging::CreateRotatingFileWriter(
        directory, kFallbackLogName, kFallbackLogExtension, kFallbackLogMaxSize, kFallbackLogBackups);
    Core::Logging::SetLevel(kFallbackLogLevel, 0);
    Core::Logging::AddWriter(writer, 0);
}

void CDllController::Start()
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (!model || m_started)
        return;
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        m_started = true;
    }
    SetUpFallbackLog();
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("starting");

    // Stop cleared the model's callbacks; a start after it wires them again.
    WireModelCallbacks(model);

    SSL::Initialize();

    boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop();
    if (!loop || !loop->IsActive()) {
        // A stopped loop may still hold what was queued while it stopped: a new one starts clean.
        loop = Core::WorkLoop::Create(kWorkLoopName);
        loop->Launch(1);
        std::lock_guard<std::mutex> lock(m_memberLock);
        m_workLoop = loop;
    }
    {
        // The callback timer of an earlier run died with its loop.
        std::lock_guard<std::mutex> fire(m_fireLock);
        m_postponements = 0;
    }
    {
        std::lock_guard<std::mutex> timer(m_timerLock);
        m_fireTimerId = 0;
    }

    boost::shared_ptr<CCommandManager> manager = CCommandManager::Create(this);
    boost::shared_ptr<CCommandManager> previous;
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        previous = m_commandManager;
        m_commandManager = manager;
    }
    previous.reset();

    // Up, the link is checked again only when it fails; down, one tick from now. A service that
    // answers links well within the wait; a hung one does not hold the caller's thread.
    m_shortLinks = 0;
    m_firstCheck = true;
    m_firstCheckDone.Update(false);
    CheckPipe();
    m_firstCheckDone.WaitFor(kFirstCheckWaitMs);

    // Events that waited while the controller was stopped are announced now.
    if (HasNewEvents())
        MaybeFireCallback();
}

void CDllController::Stop()
{
    if (std::shared_ptr<CDllModel> model = GetModel())
        model->ResetAllCallbacks();

    std::shared_ptr<JSON::Connection> connection;
    std::shared_ptr<Net::TCPConnector> connector;
    {
        std::lock_guard<std::mutex> lock(m_connectionLock);
        if (!m_started)
            return;
        m_started = false;
        connection.swap(m_connection);
        connector.swap(m_pipeConnector);
        m_pipeAttempt = false;
        // A link attempt in its TLS handshake ends at once instead of at its limit.
        if (m_handshakeSocket > 0)
            ::shutdown(m_handshakeSocket, SHUT_RDWR);
    }
    ++m_linkEnds;
    m_proxyEvent.Wake();
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("stopping");

    // A link attempt in its connect ends at once too; the connector's thread is gone before the
    // loop goes.
    if (connector) {
        connector->Cancel();
        connector->Terminate();
    }

    if (connection)
        connection->Terminate();
    if (boost::shared_ptr<CCommandManager> manager = GetCommandManager())
        manager->ClearAllWaitingCommands();
    if (boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop())
        loop->Terminate(true);

    // An attempt that ended just before the stop handed its link to the loop, which ended it
    // unused: nothing of it is left by now.
    SSL::Cleanup();
    log.Info("stopped");
}

} }
