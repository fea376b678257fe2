#pragma once

#include "model/ModelObject.h"
#include "model/ModelTypes.h"
#include "model/NodeOrder.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The application's view of the service: the account's computers (kept sorted), the known
// device connections, the account's e-mail, the service's version and the login state. The
// page router feeds it from the events; the pages observe it. Main thread only.
class CorvantiDll;

class Model : public ModelObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // The application's single model, made at its first use.
    static Model* model();

    explicit Model(QObject* parent = nullptr);
    ~Model() override;

    // Where loginDate comes from; the system clock unless a test sets another.
    void setClock(Clock clock);

    bool loggedIn() const { return m_loginDate.has_value(); }
    void logIn();
    // reason: the text sent with the request to log in; a null QString counts as absent.
    void logOut(const QString& reason);
    void logOut();

    // The named computers in list order.
    QList<NodePtr> nodes() const;
    // The whole list (named or not) without the local computer.
    QList<NodePtr> remoteNodes() const;
    void updateNodeFromJson(const QJsonObject& record);
    void sortNodes();
    NodePtr addNodeWithId(const QString& nodeId);
    NodePtr findNodeWithId(const QString& nodeId) const;
    int removeNodesWithIds(const QStringList& nodeIds);
    void updateServerLoggedIn(std::optional<bool> value);

    // Every known connection, in no particular order.
    QList<ConnectionPtr> connections() const;
    // The table's connection for the id, made when missing (not kept while logged out);
    // nullptr for a null id.
    ConnectionPtr connectionWithId(const QString& connId);
    void forgetConnectionWithId(const QString& connId);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString serverVersion() const { return m_serverVersion; }
    void setServerVersion(const QString& version);
    bool daemonConnected() const { return m_daemonConnected; }
    // Without the link to the local service its computers are forgotten.
    void setDaemonConnected(bool connected);
    NodePtr localNode() const { return m_localNode; }
    void setLocalNode(const NodePtr& node);
    std::optional<QDateTime> loginDate() const { return m_loginDate; }
    // Present (possibly empty) while the service asks for a login.
    std::optional<QString> loginRequest() const { return m_loginRequest; }
    std::optional<bool> serverLoggedIn() const { return m_serverLoggedIn; }

    // The bridge that the model objects' operations go through: the process's own unless
    // another is set (tests, or the application's delegate with a bridge of its own).
    CorvantiDll* bridge() const;
    void setBridge(CorvantiDll* bridge);

signals:
    // A device operation started or ended: the main window redraws its views.
    void redrawWindowRequested();
    // An operation of a model object failed in a way the user must see: the active page shows
    // the (localized) text as its error notice.
    void pageErrorRequested(const QString& text);

protected:
    const KeyDependencies& keyDependencies() const override;

private:
    void appendNode(const NodePtr& node);
    void releaseNode(const NodePtr& node);
    // Empties the list of computers, which stays present while logged in.
    void forgetNodes();
    // sortNodes() after `changed` changed its place in the order (nullptr: none in particular).
    void sortNodesAfter(const Node* changed);
    void logSortedNodes() const;

    // Absent while logged out.
    std::optional<QList<NodePtr>> m_nodes;
    QHash<QString, NodePtr> m_nodesById;
    NodeOrder m_order;
    std::optional<QHash<QString, ConnectionPtr>> m_connections;
    bool m_daemonConnected = false;
    QString m_email;
    QString m_serverVersion;
    NodePtr m_localNode;
    std::optional<QDateTime> m_loginDate;
    std::optional<QString> m_loginRequest;
    std::optional<bool> m_serverLoggedIn;
    Clock m_clock;
    QPointer<QObject> m_bridge; // a CorvantiDll
};
