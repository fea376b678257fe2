#pragma once

#include <boost/function.hpp>
#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corvanti { namespace control {

// The control library's cached picture of the world for the application: the link to the local
// service, this computer's state towards the servers, the drivers, the computer trees, the
// banners and the default connection parameters. It queues no events itself: it calls the
// controller's callbacks, always after releasing its own lock, and the controller reads the
// bodies back when the application pulls the events.
class CDllModel
{
public:
    enum EPipeStatus : int32_t
    {
        PipeUnknown = 0,
        PipeDisconnected = 1,
        PipeConnected = 2,
    };

    // Server status values.
    enum
    {
        ServerUnknown = 0,
        ServerLoginRequired = 1,
        ServerOffline = 2,
        ServerOnline = 3,
        ServerUpgradeRequired = 4,
    };

    typedef boost::function<void()> StatusChangedCallback;
    typedef boost::function<void(const std::string& nodeId)> NodeChangedCallback;

    static std::shared_ptr<CDllModel> Create();
    ~CDllModel();

    CDllModel(const CDllModel&) = delete;
    CDllModel& operator=(const CDllModel&) = delete;

    void SetStatusChangedCallback(StatusChangedCallback callback);
    void SetNodeChangedCallback(NodeChangedCallback callback);
    void ResetAllCallbacks();

    // Statuses.
    void OnPipeConnected(bool connected);
    void SetNewPipeStatus(EPipeStatus status);
    void SetPipeBroken(bool broken);
    void SetRequestLogin();
    void SetRequiredSoftwareUpgrade();
    void SetLocalNodeOnline(bool online);
    void SetUsbDriverOk(bool ok);
    void SetSerialDriverOk(bool ok);
    // {"pipe", "server", "usb_driver", "serial_driver"}; safe from any thread.
    Json::Value GetStatusAsJsonValue() const;
    void ForgetAll();
    void SetLocalTreeOffline();
    void ForgetAllRemoteNodes();

    // Computer trees.
    void SetLocalNodeInfo(const std::string& nodeId, const std::string& name);
    void SetLocalNodeExtIp(bool confirmed);
    void SetKnownNodesIds(const Json::Value& nodeIds);
    std::string GetLocalNodeId() const;
    bool IsLocalNodeId(const std::string& nodeId) const;
    void SetLocalTree(const Json::Value& tree);
    void SetRemoteTree(const Json::Value& tree);
    // The same, taking over a tree that the caller no longer needs (a converter's result).
    void SetLocalTree(Json::Value&& tree);
    void SetRemoteTree(Json::Value&& tree);
    void UpdateNodeName(const std::string& nodeId, const std::string& name);
    void RemoveNode(const std::string& nodeId);
    Json::Value GetNodeTreeAsJsonValue(const std::string& nodeId) const;
    // Appends the compact JSON text of the node's stored tree; false (nothing appended) when
    // the node has none or its tree is null.
    bool WriteNodeTree(const std::string& nodeId, std::string& out) const;
    std::string GetConnectionIdByDevice(const std::string& nodeId, const std::string& deviceId) const;
    bool IsMyConnection(const std::string& nodeId, const std::string& deviceId) const;
    void MaybeFireNodeChangedCallback(const std::string& nodeId);

    // Default connection parameters, kept in "corvanti.cfg" in the data directory. Without a
    // usable data directory the path is empty: there is no settings file, reads give the
    // built-in defaults and writes are refused.
    std::string GetDllSettingsPath() const;
    std::string DefaultDefaultConnectParameters() const;
    std::string GetDefaultConnectParameters() const;
    bool SetDefaultConnectParameters(const std::string& json);
    std::string GetDefaultCompress() const;
    std::string GetDefaultReconnect() const;

    // Banners; on the controller's work loop only.
    Json::Value UpdateBanners(const Json::Value& message);
    Json::Value MergeBanners(const Json::Value& banners);
    Json::Value ResetBanners(const Json::Value& banners);

private:
    CDllModel();

    void FireStatusChanged();
    void StoreRemoteTree(const Json::Value& tree, Json::Value* owned);
    static bool IsEmptyTree(const Json::Value& tree);
    const Json::Value* FindTreeLocked(const std::string& nodeId) const;
    static const Json::Value* FindDevice(const Json::Value* tree, const std::string& deviceId);

    // Status members: written on the controller's work loop, read from any thread (event
    // bodies are built on the thread that pulls the events).
    std::atomic<EPipeStatus> m_pipeStatus;
    std::atomic<bool> m_broken;
    std::atomic<int> m_serverStatus;
    std::atomic<bool> m_usbDriverOk;
    std::atomic<bool> m_serialDriverOk;

    // Guards the members below it.
    mutable std::mutex m_treeLock;
    std::string m_localNodeId;
    std::string m_externalIp;
    Json::Value m_localTree;
    std::map<std::string, Json::Value> m_remoteTrees;

    // On the controller's work loop only.
    Json::Value m_banners;

    // The controller clears the callbacks from its own thread while the work loop may be
    // firing them: they are copied under this lock and called without it.
    mutable std::mutex m_callbackLock;
    StatusChangedCallback m_statusChanged;
    NodeChangedCallback m_nodeChanged;
};

} }
