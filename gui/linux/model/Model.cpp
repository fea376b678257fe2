/*
 * Keeps the observed state of the service and announces its changes through changeValueForKey(). A
 * computer's record enters at updateNodeFromJson(), which may add the computer, update it or drop
 * it again. The list and the id table hold the same computers, and releaseNode() has to run for
 * one that leaves them. logIn() creates the list and logOut() removes it; in between,
 * forgetNodes() only empties it.
 */
#include "model/Model.h"

#include "bridge/CorvantiDll.h"
#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "invites/InvitesPopover.h"
#include "model/Connection.h"
#include "model/JsonValues.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <QJsonDocument>

Model* Model::model()
{
    static Model instance;
    return &instance;
}

Model::Model(QObject* parent)
    : ModelObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

Model::~Model() = default;

CorvantiDll* Model::bridge() const
{
    // The QPointer turns null when a bridge that was set is destroyed, and the process's own takes
    // over again. The cast holds because setBridge() is the one place that fills m_bridge, and it
    // takes a CorvantiDll.
    return m_bridge ? static_cast<CorvantiDll*>(m_bridge.data()) : CorvantiDll::instance();
}

void Model::setBridge(CorvantiDll* bridge)
{
    m_bridge = bridge;
}

void Model::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

const ModelObject::KeyDependencies& Model::keyDependencies() const
{
    static const KeyDependencies table = dependenciesFrom({{ModelKey::loggedIn, {ModelKey::loginDate}}});
    return table;
}

void Model::logIn()
{
    if (loggedIn())
        return;
    changeValueForKey(ModelKey::loggedIn, [this] {
        m_loginRequest.reset();
        m_loginDate = m_clock();
    });
    changeValueForKey(ModelKey::nodes, [this] {
        if (m_nodes) {
            for (const NodePtr& node : *m_nodes)
                releaseNode(node);
        }
        m_nodes = QList<NodePtr>();
        m_nodesById.clear();
        m_order.reset();
    });
    m_connections = QHash<QString, ConnectionPtr>();
}

// Computers and connections go before loggedIn is announced, so its observers already find both
// empty. A second call keeps the reason of a request still pending.
void Model::logOut(const QString& reason)
{
    m_connections.reset();
    changeValueForKey(ModelKey::nodes, [this] {
        m_localNode.reset();
        if (m_nodes) {
            for (const NodePtr& node : *m_nodes)
                releaseNode(node);
        }
        m_nodes.reset();
        m_nodesById.clear();
        m_order.reset();
    });
    changeValueForKey(ModelKey::loggedIn, [this, &reason] {
        m_loginDate.reset();
        // An empty request still means that a login is requested.
        if (!m_loginRequest)
            m_loginRequest = reason.isNull() ? QString(QLatin1String("")) : reason;
    });
    InvitesPopover::instance().hide();
}

void Model::logOut()
{
    logOut(QString());
}

// Leaves out a computer added by id whose name has not come yet; an empty name that is not null
// still counts as a name.
QList<NodePtr> Model::nodes() const
{
    QList<NodePtr> named;
    if (m_nodes) {
        for (const NodePtr& node : *m_nodes) {
            if (!node->name().isNull())
                named.append(node);
        }
    }
    return named;
}

QList<NodePtr> Model::remoteNodes() const
{
    QList<NodePtr> remote;
    if (m_nodes) {
        for (const NodePtr& node : *m_nodes) {
            if (node != m_localNode)
                remote.append(node);
        }
    }
    return remote;
}

void Model::updateNodeFromJson(const QJsonObject& record)
{
    const QString nodeId = jsonId(cvCompInfoIdComp(record));
    if (nodeId.isNull()) {
        CVLogWarning("node id not present in json: {}", QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        return;
    }
    // Handled before addNodeWithId(), which would otherwise create an unknown computer just to
    // delete it.
    if (cvCompInfoStatus(record).toString() == CorvantiValue_CompInfoStatus_Deleted) {
        removeNodesWithIds({nodeId});
        return;
    }
    // A text id that is empty but not null passes the check above and gets no computer here.
    const NodePtr node = addNodeWithId(nodeId);
    if (!node)
        return;
    if (jsonBool(cvLocal(record)))
        setLocalNode(node);
    node->updateFromJson(record);
    // Another account's computer is listed only while it shares a device with this user.
    if (node->hasHost() && node->devices().isEmpty())
        removeNodesWithIds({nodeId});
}

void Model::sortNodes()
{
    sortNodesAfter(nullptr);
}

void Model::sortNodesAfter(const Node* changed)
{
    changeValueForKey(ModelKey::nodes, [this, changed] {
        if (m_nodes)
            m_order.sort(*m_nodes, m_localNode.get(), changed);
    });
    // Tested here so that the descriptions are not built when debug logging is off.
    if (GuiLogEnabled(GuiLogDebug))
        logSortedNodes();
}

void Model::logSortedNodes() const
{
    QStringList lines;
    if (m_nodes) {
        for (const NodePtr& node : *m_nodes)
            lines.append(node->description());
    }
    CVLogDebug("{}", QStringLiteral("(") + lines.join(QStringLiteral(", ")) + QStringLiteral(")"));
}

NodePtr Model::addNodeWithId(const QString& nodeId)
{
    if (nodeId.isEmpty())
        return {};
    // One id gives one object while the list exists; while logged out the table is empty, and each
    // call makes a new computer.
    if (NodePtr found = findNodeWithId(nodeId))
        return found;
    auto node = std::make_shared<Node>(nodeId, this);
    // While logged out there is no list: the computer is returned without being kept.
    if (!m_nodes)
        return node;
    appendNode(node);
    sortNodes();
    return node;
}

void Model::appendNode(const NodePtr& node)
{
    m_nodes->append(node);
    m_nodesById.insert(node->nodeId(), node);
    // The list follows every computer's online state at once.
    const Node* observed = node.get();
    // Captures a plain pointer: a NodePtr held by the computer's own observation would keep it
    // alive. releaseNode() ends the observation before the list lets go.
    node->observe(ModelKey::online, this, [this, observed] { sortNodesAfter(observed); }, ObserveStart::Now);
}

// Cuts every connection from the computer to the model and makes the order forget it. Without
// this, a removed computer still held elsewhere could start another sort.
void Model::releaseNode(const NodePtr& node)
{
    disconnect(node.get(), nullptr, this, nullptr);
    m_order.forget(node.get());
}

NodePtr Model::findNodeWithId(const QString& nodeId) const
{
    return m_nodesById.value(nodeId);
}

int Model::removeNodesWithIds(const QStringList& nodeIds)
{
    if (!m_nodes)
        return 0;
    // Collects first, so unknown or repeated ids change nothing: A, A, X with only A listed
    // returns 1. The collected pointers also keep the computers alive until the change has been
    // announced.
    QList<NodePtr> removed;
    for (const QString& nodeId : nodeIds) {
        const NodePtr node = m_nodesById.value(nodeId);
        if (node && !removed.contains(node))
            removed.append(node);
    }
    if (removed.isEmpty())
        return 0;
    changeValueForKey(ModelKey::nodes, [this, &removed] {
        for (const NodePtr& node : removed) {
            releaseNode(node);
            m_nodes->removeOne(node);
            m_nodesById.remove(node->nodeId());
        }
    });
    return int(removed.size());
}

// A present value, false included, keeps the computers; only nullopt forgets them. The local
// computer is updated in both cases, before the list is emptied.
void Model::updateServerLoggedIn(std::optional<bool> value)
{
    changeValueForKey(ModelKey::serverLoggedIn, [this, value] { m_serverLoggedIn = value; });
    if (m_localNode)
        m_localNode->updateOnlineFromServerLoggedIn(value);
    if (!value)
        forgetNodes();
}

// A logged-out model returns early, and m_localNode stays set, unlike in logOut().
void Model::forgetNodes()
{
    if (!m_nodes)
        return;
    changeValueForKey(ModelKey::nodes, [this] {
        for (const NodePtr& node : *m_nodes)
            releaseNode(node);
        m_nodes->clear();
        m_nodesById.clear();
        m_order.reset();
    });
}

QList<ConnectionPtr> Model::connections() const
{
    return m_connections ? m_connections->values() : QList<ConnectionPtr>();
}

ConnectionPtr Model::connectionWithId(const QString& connId)
{
    if (connId.isNull())
        return {};
    // While logged out there is no table, so two calls with the same id give two connections.
    if (m_connections) {
        if (ConnectionPtr found = m_connections->value(connId))
            return found;
    }
    auto connection = std::make_shared<Connection>(connId, this);
    if (m_connections)
        m_connections->insert(connId, connection);
    return connection;
}

void Model::forgetConnectionWithId(const QString& connId)
{
    if (m_connections)
        m_connections->remove(connId);
}

void Model::setEmail(const QString& email)
{
    changeValueForKey(ModelKey::email, [this, &email] { m_email = email; });
}

void Model::setServerVersion(const QString& version)
{
    changeValueForKey(ModelKey::serverVersion, [this, &version] { m_serverVersion = version; });
}

void Model::setDaemonConnected(bool connected)
{
    changeValueForKey(ModelKey::daemonConnected, [this, connected] { m_daemonConnected = connected; });
    // The library forgets its computers with the link and tells only of the link: what the
    // service lists once it is back is the whole list.
    if (!connected)
        forgetNodes();
}

void Model::setLocalNode(const NodePtr& node)
{
    // The copy keeps the old computer at hand after the field changes. When the same computer is
    // set again, it announces local once.
    const NodePtr previous = m_localNode;
    changeValueForKey(ModelKey::localNode, [this, &node] { m_localNode = node; });
    // "local" of a computer is read from here: both computers announce it.
    if (previous && previous != node)
        previous->changeValueForKey(ModelKey::local);
    if (node)
        node->changeValueForKey(ModelKey::local);
}
