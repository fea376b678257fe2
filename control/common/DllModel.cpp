/*
 * Keeps what the client currently knows of the local service, the server, the drivers and the
 * computers, and tells a registered callback when the status changes. Setters update atomic status
 * fields and fire the callback, which gets no data: a listener fetches the status as JSON. The
 * callbacks and the computer trees each have their own lock, and neither is held while the status
 * callback runs. Losing the pipe or the server also drops or marks the trees.
 */
#include "DllModel.h"

#include "ControlProtocol.h"

namespace corvanti { namespace control {

namespace p = control_protocol::param;
namespace v = control_protocol::value;

std::shared_ptr<CDllModel> CDllModel::Create()
{
    return std::shared_ptr<CDllModel>(new CDllModel());
}

CDllModel::CDllModel()
    : m_pipeStatus(PipeUnknown),
      m_broken(false),
      m_serverStatus(ServerUnknown),
      m_usbDriverOk(true),
      m_serialDriverOk(true),
      m_banners(Json::objectValue)
{
}

CDllModel::~CDllModel()
{
    ResetAllCallbacks();
}

void CDllModel::SetStatusChangedCallback(StatusChangedCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    // The swap leaves the old callback in the parameter, which is destroyed after the lock guard,
    // so its destructor runs unlocked. An empty callback turns the notification off.
    m_statusChanged.swap(callback);
}

void CDllModel::SetNodeChangedCallback(NodeChangedCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_nodeChanged.swap(callback);
}

void CDllModel::ResetAllCallbacks()
{
    StatusChangedCallback status;
    NodeChangedCallback node;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        m_statusChanged.swap(status);
        m_nodeChanged.swap(node);
    }
    // The old function objects (and whatever they hold) are released outside the lock.
}

void CDllModel::FireStatusChanged()
{
    StatusChangedCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        // Called from a copy, outside the lock, so that a callback may itself set or reset
        // callbacks without deadlocking. A copy already taken can therefore still run after
        // ResetAllCallbacks has returned.
        callback = m_statusChanged;
    }
    if (callback)
        callback();
}

void CDllModel::OnPipeConnected(bool connected)
{
    SetNewPipeStatus(connected ? PipeConnected : PipeDisconnected);
}

void CDllModel::SetNewPipeStatus(EPipeStatus status)
{
    if (m_pipeStatus.load() != status) {
        // Cleared before the new status is stored, so that a fresh connection does not show the
        // broken mark of the one before it.
        m_broken = false;
        m_pipeStatus = status;
        FireStatusChanged();
    } else {
        m_pipeStatus = status;
    }
    // Every outage forgets the computers, also a repeated one.
    if (status == PipeDisconnected)
        ForgetAll();
}

void CDllModel::SetPipeBroken(bool broken)
{
    if (m_broken.exchange(broken) != broken)
        FireStatusChanged();
}

void CDllModel::SetRequestLogin()
{
    m_serverStatus = ServerLoginRequired;
    FireStatusChanged();
}

void CDllModel::SetRequiredSoftwareUpgrade()
{
    m_serverStatus = ServerUpgradeRequired;
    FireStatusChanged();
}

// For example, an offline report after ServerLoginRequired stores ServerOffline, marks the local
// tree offline, drops the remote ones and fires the callback; a second offline report then changes
// nothing. After ServerUpgradeRequired the trees are treated the same way, but the status stays.
void CDllModel::SetLocalNodeOnline(bool online)
{
    const int requested = online ? ServerOnline : ServerOffline;
    const int old = m_serverStatus.load();
    // Only an online report replaces the demand for a newer application.
    if (online || old != ServerUpgradeRequired)
        m_serverStatus = requested;
    if (!online && old != ServerOffline) {
        SetLocalTreeOffline();
        ForgetAllRemoteNodes();
    }
    if (old != requested)
        FireStatusChanged();
}

void CDllModel::SetUsbDriverOk(bool ok)
{
    if (m_usbDriverOk.exchange(ok) != ok)
        FireStatusChanged();
}

void CDllModel::SetSerialDriverOk(bool ok)
{
    if (m_serialDriverOk.exchange(ok) != ok)
        FireStatusChanged();
}

Json::Value CDllModel::GetStatusAsJsonValue() const
{
    Json::Value status(Json::objectValue);

    const char* pipe = v::pipe_disconnected;
    // The broken mark shows only on a connected pipe; PipeUnknown reads as disconnected, just as
    // ServerUnknown and ServerOffline both keep the server's default text below.
    if (m_pipeStatus.load() == PipeConnected)
        pipe = m_broken.load() ? v::pipe_broken : v::pipe_connected;
    status[p::pipe] = pipe;

    const char* server = v::server_disconnected;
    switch (m_serverStatus.load()) {
    case ServerLoginRequired:
        server = v::server_login;
        break;
    case ServerOnline:
        server = v::server_connected;
        break;
    case ServerUpgradeRequired:
        server = v::server_upgrade_required;
        break;
    default:
        break;
    }
    status[p::server] = server;

    status[p::usb_driver] = m_usbDriverOk.load() ? v::driver_ok : v::driver_error;
    status[p::serial_driver] = m_serialDriverOk.load() ? v::driver_ok : v::driver_error;
    return status;
}

void CDllModel::ForgetAll()
{
    std::map<std::string, Json::Value> remote;
    Json::Value local;
    {
        std::lock_guard<std::mutex> lock(m_treeLock);
        m_localNodeId.clear();
        m_externalIp.clear();
        m_localTree.swap(local);
        m_remoteTrees.swap(remote);
    }
    // The forgotten trees are freed outside the lock.
}

void CDllModel::SetLocalTreeOffline()
{
    std::lock_guard<std::mutex> lock(m_treeLock);
    // After ForgetAll the tree is a null value, and indexing that would turn it into an object
    // holding nothing but a status. The check keeps a forgotten computer from reappearing that
    // way.
    if (m_localTree.isObject() && !m_localTree.empty())
        m_localTree[p::status] = v::status_offline;
}

// The local tree and its id stay, unlike in ForgetAll. The swap keeps the lock short: the old
// trees are freed when the function returns, after the inner block has released it.
void CDllModel::ForgetAllRemoteNodes()
{
    std::map<std::string, Json::Value> remote;
    {
        std::lock_guard<std::mutex> lock(m_treeLock);
        m_remoteTrees.swap(remote);
    }
}

} }
