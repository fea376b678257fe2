/*
 * Stores this computer's tree and the trees of other computers, and fires the node callback when
 * one changes. Trees are filed without their tag and compared with the stored one, so a repeated
 * report causes no change event. Data is swapped in under m_treeLock and callbacks run after its
 * release, which lets a callback read the model back. Other computers' trees are stored silently
 * until the local tree is filled; SetLocalTree then announces them. FindTreeLocked and FindDevice
 * return pointers into the stored trees, so the caller must hold the lock while using them.
 */
#include "DllModel.h"

#include "Commands/MessageFields.h"
#include "ControlProtocol.h"

#include "Core/Logging.h"
#include "JSON/CompactWriter.h"
#include "JSON/ValueText.h"
#include "Protocol/ProtocolV3.h"

#include <cstring>
#include <vector>

namespace corvanti { namespace control {

namespace p = control_protocol::param;
namespace v = control_protocol::value;
using corvanti::Core::Logging::Logger;

namespace {

const char* const tagKey = protocolv3::node::meta::tag;

// The member of an object, or null; never throws on a value of another kind.
const Json::Value* Member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::strlen(key));
}

// A container or null reads as missing: its JSON text is no id or name.
std::string MemberText(const Json::Value& object, const char* key)
{
    const Json::Value* member = Member(object, key);
    return member ? fields::ScalarTextOf(*member) : std::string();
}

// Whether a tree as it arrives equals the stored one, which was filed without its "tag": a
// repeated report costs one comparison and no copy.
bool SameTreeWithoutTag(const Json::Value& incoming, const Json::Value& stored)
{
    if (!Member(incoming, tagKey))
        return incoming == stored;
    // The tag accounts for exactly one extra member: an incoming tree of 6 members can match a
    // stored one of 5. Once the sizes fit, finding each other incoming member equal in the stored
    // tree proves that the stored tree has nothing more.
    if (!stored.isObject() || incoming.size() != stored.size() + 1)
        return false;
    for (Json::Value::const_iterator it = incoming.begin(); it != incoming.end(); ++it) {
        const char* end = nullptr;
        const char* name = it.memberName(&end);
        if (static_cast<size_t>(end - name) == std::strlen(tagKey) && std::memcmp(name, tagKey, end - name) == 0)
            continue;
        const Json::Value* other = stored.find(name, end);
        if (!other || !(*other == *it))
            return false;
    }
    return true;
}

}

bool CDllModel::IsEmptyTree(const Json::Value& tree)
{
    // Null, {} and [] are empty; a scalar such as 0 or false is not.
    return tree.isNull() || ((tree.isObject() || tree.isArray()) && tree.empty());
}

void CDllModel::SetLocalNodeInfo(const std::string& nodeId, const std::string& /*name*/)
{
    if (nodeId.empty())
        return;
    // Declared outside the locked block so that a big tree is freed after the lock is released.
    Json::Value dropped;
    {
        std::lock_guard<std::mutex> lock(m_treeLock);
        m_localNodeId = nodeId;
        // A tree filed earlier under this id as another computer's is removed. Left in place, it
        // would make SetLocalTree announce the same id twice on the first fill.
        auto it = m_remoteTrees.find(nodeId);
        if (it != m_remoteTrees.end()) {
            dropped.swap(it->second);
            m_remoteTrees.erase(it);
        }
    }
}

void CDllModel::SetLocalNodeExtIp(bool confirmed)
{
    std::lock_guard<std::mutex> lock(m_treeLock);
    // The stored tree is not touched here; SetLocalTree copies the value into the next tree it
    // receives.
    m_externalIp = confirmed ? v::confirmed : v::none;
}

void CDllModel::SetKnownNodesIds(const Json::Value& nodeIds)
{
    // Nothing the model reports or answers depends on the account's node list.
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Verbose("%u known nodes", nodeIds.isArray() ? nodeIds.size() : 0u);
}

std::string CDllModel::GetLocalNodeId() const
{
    std::lock_guard<std::mutex> lock(m_treeLock);
    return m_localNodeId;
}

bool CDllModel::IsLocalNodeId(const std::string& nodeId) const
{
    // An empty id is not local, even while this computer's own id is still unknown and therefore
    // empty too.
    if (nodeId.empty())
        return false;
    std::lock_guard<std::mutex> lock(m_treeLock);
    return nodeId == m_localNodeId;
}

void CDllModel::SetLocalTree(const Json::Value& tree)
{
    SetLocalTree(Json::Value(tree));
}

void CDllModel::SetLocalTree(Json::Value&& tree)
{
    // The tree is prepared in a local value, so the work up to the lock does not hold up readers.
    Json::Value t(std::move(tree));
    if (t.isObject()) {
        t.removeMember(tagKey);
        t[p::local_] = true;
        t[p::status] = v::status_online;
        // The access word of this computer's own devices becomes the application's flag.
        if (Member(t, p::devices) && t[p::devices].isArray()) {
            for (Json::Value& device : t[p::devices]) {
                const Json::Value* access = Member(device, p::access);
                if (!access)
                    continue;
                // The flag is computed before the removal because access points into the device
                // and would dangle afterwards. An access equal to v::deny gives locked = true,
                // another value gives false, and a device without access gets no flag.
                const bool locked = JSON::AnyValueText(*access) == v::deny;
                device.removeMember(p::access);
                device[p::locked] = locked;
            }
        }
    }

    bool changed = false;
    bool firstFill = false;
    std::string localId;
    std::vector<std::string> announce;
    {
        std::lock_guard<std::mutex> lock(m_treeLock);
        // Set before the comparison, so a changed external_ip counts as a change even when the
        // rest of the tree is the same.
        if (t.isObject())
            t[p::external_ip] = m_externalIp;
        changed = !(t == m_localTree);
        // Must be read before the swap, which replaces the tree it examines. The ids are then
        // copied, since the map may change once the lock is released.
        firstFill = IsEmptyTree(m_localTree);
        m_localTree.swap(t);
        if (firstFill) {
            announce.reserve(m_remoteTrees.size());
            for (const auto& entry : m_remoteTrees)
                announce.push_back(entry.first);
        }
        localId = m_localNodeId;
    }
    // The replaced tree (now in t) is freed outside the lock.

    // Computers that arrived before this computer's own tree are announced with it.
    if (changed)
        MaybeFireNodeChangedCallback(localId);
    for (const std::string& id : announce)
        MaybeFireNodeChangedCallback(id);
}

void CDllModel::SetRemoteTree(const Json::Value& tree)
{
    StoreRemoteTree(tree, nullptr);
}

void CDllModel::SetRemoteTree(Json::Value&& tree)
{
    // Passing the address as well marks the tree as one that may be emptied instead of copied.
    StoreRemoteTree(tree, &tree);
}

void CDllModel::StoreRemoteTree(const Json::Value& tree, Json::Value* owned)
{
    // A copy of the id is needed: for an owned tree, tree and *owned are the same value, and the
    // swap below empties it. The same aliasing is why the comparison comes before the swap.
    const std::string id = MemberText(tree, p::id_comp);
    if (id.empty()) {
        // Nothing to file it under, and no event could name it.
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Warning("tree without %s ignored", p::id_comp);
        return;
    }

    bool announce = false;
    Json::Value replaced;
    {
        std::lock_guard<std::mutex> lock(m_treeLock);
        // This computer's tree comes in through SetLocalTree; a report of it as a remote one is
        // ignored.
        if (id == m_localNodeId)
            return;
        auto it = m_remoteTrees.find(id);
        // A repeated report costs one comparison and no copy.
        if (it != m_remoteTrees.end() && SameTreeWithoutTag(tree, it->second))
            return;
        Json::Value t;
        if (owned)
            t.swap(*owned);
        else
            t = tree;
        // The tree is known to be an object here, because a non-empty id was read from it.
        t.removeMember(tagKey);
        if (it == m_remoteTrees.end()) {
            m_remoteTrees.emplace(id, std::move(t));
        } else {
            replaced.swap(it->second);
            it->second.swap(t);
        }
        // Before this computer's own tree arrives, the others are stored silently.
        announce = !IsEmptyTree(m_localTree);
    }
    if (announce)
        MaybeFireNodeChangedCallback(id);
}

void CDllModel::UpdateNodeName(const std::string& nodeId, const std::string& name)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_treeLock);
        Json::Value* tree = nullptr;
        if (nodeId == m_localNodeId) {
            tree = &m_localTree;
        } else {
            auto it = m_remoteTrees.find(nodeId);
            if (it != m_remoteTrees.end())
                tree = &it->second;
        }
        // A missing name reads as empty text, so setting an empty name on a tree without one
        // changes nothing and fires no callback. A tree that is not yet filled is skipped.
        if (tree && tree->isObject() && MemberText(*tree, p::comp_name) != name) {
            (*tree)[p::comp_name] = name;
            changed = true;
        }
    }
    if (changed)
        MaybeFireNodeChangedCallback(nodeId);
}

void CDllModel::RemoveNode(const std::string& nodeId)
{
    bool local = false;
    {
        std::lock_guard<std::mutex> lock(m_treeLock);
        local = nodeId == m_localNodeId;
    }
    // Another computer's tree stays until the local service reports it again.
    if (local)
        ForgetAll();
}

// The result is null for an unknown node, but for this computer it can also point to a tree that
// is itself JSON null, before the first fill. Callers have to handle both.
const Json::Value* CDllModel::FindTreeLocked(const std::string& nodeId) const
{
    if (!nodeId.empty() && nodeId == m_localNodeId)
        return &m_localTree;
    auto it = m_remoteTrees.find(nodeId);
    return it == m_remoteTrees.end() ? nullptr : &it->second;
}

const Json::Value* CDllModel::FindDevice(const Json::Value* tree, const std::string& deviceId)
{
    if (!tree)
        return nullptr;
    const Json::Value* devices = Member(*tree, p::devices);
    if (!devices || !devices->isArray())
        return nullptr;
    for (const Json::Value& device : *devices) {
        const Json::Value* id = Member(device, p::id_device);
        // Without the IsScalar check, an id that is an object or array would read as empty text
        // and match an empty deviceId. The first matching device wins.
        if (id && fields::IsScalar(*id) && fields::ScalarTextOf(*id) == deviceId)
            return &device;
    }
    return nullptr;
}

Json::Value CDllModel::GetNodeTreeAsJsonValue(const std::string& nodeId) const
{
    std::lock_guard<std::mutex> lock(m_treeLock);
    const Json::Value* tree = FindTreeLocked(nodeId);
    // The copy is made while the lock is held; an unknown node gives {}.
    return tree ? *tree : Json::Value(Json::objectValue);
}

bool CDllModel::WriteNodeTree(const std::string& nodeId, std::string& out) const
{
    std::lock_guard<std::mutex> lock(m_treeLock);
    const Json::Value* tree = FindTreeLocked(nodeId);
    if (!tree || tree->isNull())
        return false;
    JSON::CompactWriter(out).Write(*tree);
    return true;
}

std::string CDllModel::GetConnectionIdByDevice(const std::string& nodeId, const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(m_treeLock);
    const Json::Value* device = FindDevice(FindTreeLocked(nodeId), deviceId);
    if (!device)
        return std::string();
    const Json::Value* connection = Member(*device, p::connect_info);
    if (!connection || !connection->isObject())
        return std::string();
    return MemberText(*connection, p::id_connection);
}

bool CDllModel::IsMyConnection(const std::string& nodeId, const std::string& deviceId) const
{
    // A connection to one of this computer's own devices.
    if (IsLocalNodeId(nodeId))
        return true;

    std::lock_guard<std::mutex> lock(m_treeLock);
    // Without knowing who this computer is, no connection can be shown to be its own.
    if (m_localNodeId.empty())
        return false;
    auto it = m_remoteTrees.find(nodeId);
    if (it == m_remoteTrees.end())
        return false;
    const Json::Value* device = FindDevice(&it->second, deviceId);
    if (!device)
        return false;
    const Json::Value* connection = Member(*device, p::connect_info);
    if (!connection || !connection->isObject())
        return false;
    // A connection without this member reads as empty text, which cannot match because
    // m_localNodeId is not empty at this point.
    return MemberText(*connection, p::id_comp_client) == m_localNodeId;
}

void CDllModel::MaybeFireNodeChangedCallback(const std::string& nodeId)
{
    if (nodeId.empty())
        return;
    NodeChangedCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        callback = m_nodeChanged;
    }
    // An unset callback tests false here; calling an empty boost::function would throw.
    if (callback)
        callback(nodeId);
}

} }
