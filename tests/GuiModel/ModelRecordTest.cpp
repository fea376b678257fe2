/*
 * Drives a Model through logging in and out, computer records, server state and connections, and
 * checks the resulting lists as well as the notifications. Records enter as JSON through
 * updateNodeFromJson, which adds, updates or removes the computer named by "id_comp", but only
 * while the model is logged in; that is why the tests call logIn first. The sorted result is read
 * back with nodes(), which leaves out computers without a name, while remoteNodes() shows those
 * too.
 */
#include "ModelTestSupport.h"

#include "model/Connection.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <functional>

namespace {

// Without an "email" field the computer counts as the account's own, so it is listed even though
// it has no devices.
const char* const kOwnOnline = R"({"id_comp": "7", "comp_name": "desk", "status": "online"})";
const char* const kLocalOnline = R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true})";

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList Ids(const QList<NodePtr>& nodes)
{
    QStringList ids;
    for (const NodePtr& node : nodes)
        ids.append(node->nodeId());
    return ids;
}

struct RecordCase
{
    const char* name;
    std::function<void(Model&)> before;
    std::function<void(Model&)> action;
    const char* notifications; // the model's keys, "key=count" sorted by key
};

} // namespace

// Every model operation with the notifications it gives. Adding a computer sorts twice (when
// the model starts following its online state and after adding it); its first record sorts
// once more as its online state is set.
TEST_F(ModelTest, RecordTableWithNotificationCounts)
{
    const auto loggedIn = [](Model& model) { model.logIn(); };
    const auto withComputer = [](Model& model) {
        model.logIn();
        model.updateNodeFromJson(JsonObjectFromText(kOwnOnline));
    };
    // An empty string expects complete silence, as for a second log-in or the deletion of an
    // unknown computer. A local computer sorts three times like any new one and announces
    // "localNode" besides.
    const RecordCase cases[] = {
        {"log in", [](Model&) {}, loggedIn, "loggedIn=1 nodes=1"},
        {"log in again", loggedIn, loggedIn, ""},
        {"log out", withComputer, [](Model& m) { m.logOut(QStringLiteral("why")); }, "loggedIn=1 nodes=1"},
        {"new own computer", loggedIn, [](Model& m) { m.updateNodeFromJson(JsonObjectFromText(kOwnOnline)); }, "nodes=3"},
        {"same record again", withComputer, [](Model& m) { m.updateNodeFromJson(JsonObjectFromText(kOwnOnline)); }, "nodes=1"},
        {"new local computer", loggedIn, [](Model& m) { m.updateNodeFromJson(JsonObjectFromText(kLocalOnline)); },
         "localNode=1 nodes=3"},
        {"deleted known computer", withComputer,
         [](Model& m) { m.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "7", "status": "deleted"})")); }, "nodes=1"},
        {"deleted unknown computer", withComputer,
         [](Model& m) { m.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "8", "status": "deleted"})")); }, ""},
        {"record without id", withComputer, [](Model& m) { m.updateNodeFromJson(JsonObjectFromText(R"({"comp_name": "x"})")); }, ""},
        {"record while logged out", [](Model&) {}, [](Model& m) { m.updateNodeFromJson(JsonObjectFromText(kOwnOnline)); }, ""},
        {"server logged in", withComputer, [](Model& m) { m.updateServerLoggedIn(true); }, "serverLoggedIn=1"},
        {"server state unknown", withComputer, [](Model& m) { m.updateServerLoggedIn(std::nullopt); },
         "nodes=1 serverLoggedIn=1"},
        {"e-mail", [](Model&) {}, [](Model& m) { m.setEmail(QStringLiteral("a@b.c")); }, "email=1"},
        {"server version", [](Model&) {}, [](Model& m) { m.setServerVersion(QStringLiteral("5")); }, "serverVersion=1"},
        {"local service link", [](Model&) {}, [](Model& m) { m.setDaemonConnected(true); }, "daemonConnected=1"},
        {"connection met", loggedIn, [](Model& m) { m.connectionWithId(QStringLiteral("3")); }, ""},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        c.before(model);
        // Attached after the preparation, so only the notifications of the action are counted.
        KeyCounter counter(model);
        c.action(model);
        EXPECT_EQ(counter.summary(), QString::fromLatin1(c.notifications));
    }
}

TEST_F(ModelTest, RecordWithoutIdIsLoggedAndChangesNothing)
{
    Model model;
    model.logIn();
    LogLines lines;
    model.updateNodeFromJson(JsonObjectFromText(R"({"comp_name": "x"})"));
    // The warning quotes the rejected record as compact JSON, which lets a reader of the log find
    // its source.
    EXPECT_NE(lines.text().find(R"(warning node id not present in json: {"comp_name":"x"})"), std::string::npos)
        << lines.text();
    EXPECT_TRUE(model.nodes().isEmpty());
}

TEST_F(ModelTest, SortedListIsLoggedAtDebugLevel)
{
    Model model;
    model.logIn();
    LogLines lines;
    model.updateNodeFromJson(JsonObjectFromText(kOwnOnline));
    EXPECT_NE(lines.text().find("debug (Node #7 'desk' O- (0 devices))"), std::string::npos) << lines.text();
}

TEST_F(ModelTest, ComputerOfAnotherAccountWithoutDevicesIsAddedAndRemovedAgain)
{
    Model model;
    model.logIn();
    // The "email" makes this another account's computer, and its serial entry does not keep it
    // listed, so the lookup afterwards finds nothing.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "5", "comp_name": "x", "status": "online", "email": "a@b.c",
                                      "devices": [{"id_device": "d", "kind": "serial", "com_info": {}}]})"));
    EXPECT_EQ(model.findNodeWithId(QStringLiteral("5")), nullptr);

    // The same id without "email" is an own computer, which stays in the list even with an empty
    // device list.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "5", "comp_name": "x", "status": "online", "devices": []})"));
    ASSERT_NE(model.findNodeWithId(QStringLiteral("5")), nullptr);
    EXPECT_TRUE(model.findNodeWithId(QStringLiteral("5"))->devices().isEmpty());
}

TEST_F(ModelTest, RemovingAnUnnamedComputerKeepsTheOthersInPlace)
{
    Model model;
    model.logIn();
    // All three share one name, so the expected order cannot come from the names.
    for (const char* id : {"1", "2", "3"})
        model.updateNodeFromJson(JsonObjectFromText(QStringLiteral(R"({"id_comp": "%1", "comp_name": "n", "status": "online"})")
                                          .arg(QLatin1String(id)).toUtf8().constData()));
    model.addNodeWithId(QStringLiteral("40")); // a client computer met in a connection: no name yet
    EXPECT_EQ(Ids(model.remoteNodes()), QStringList({"1", "2", "3", "40"}));
    EXPECT_EQ(Ids(model.nodes()), QStringList({"1", "2", "3"}));

    KeyCounter counter(model);
    // The result is the number of computers removed. Repeating the call removes none, returns 0
    // and gives no notification, so the count of "nodes" stays at 1.
    EXPECT_EQ(model.removeNodesWithIds({QStringLiteral("40")}), 1);
    EXPECT_EQ(counter.summary(), QStringLiteral("nodes=1"));
    EXPECT_EQ(Ids(model.remoteNodes()), QStringList({"1", "2", "3"}));
    EXPECT_EQ(model.removeNodesWithIds({QStringLiteral("40")}), 0);
    EXPECT_EQ(counter.summary(), QStringLiteral("nodes=1"));
}

TEST_F(ModelTest, LogInWhileLoggedInKeepsTheFirstDateAndTheLists)
{
    Model model;
    QDateTime now(QDate(2024, 5, 1), QTime(10, 0));
    // The clock reads the variable by reference, so adding 60 seconds to it moves the model's time
    // without waiting.
    model.setClock([&] { return now; });
    model.logIn();
    model.updateNodeFromJson(JsonObjectFromText(kOwnOnline));
    const ConnectionPtr connection = model.connectionWithId(QStringLiteral("3"));
    now = now.addSecs(60);
    // Had this call started a new session, the login date would be 10:01 and computer "7" and
    // connection "3" would be gone.
    model.logIn();
    EXPECT_EQ(model.loginDate(), QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    EXPECT_EQ(Ids(model.nodes()), QStringList({"7"}));
    EXPECT_EQ(model.connectionWithId(QStringLiteral("3")), connection);
}

// The first reason stays: after "first", logging out with "second" leaves "first". Only when no
// request is set does the new reason, such as "expired", become the request.
TEST_F(ModelTest, LogOutReasonTable)
{
    struct Case
    {
        std::optional<QString> requestBefore;
        QString reason;
        std::optional<QString> requestAfter;
    } const cases[] = {
        {QString(QLatin1String("")), QStringLiteral("server_error"), QString(QLatin1String(""))},
        {std::nullopt, QString(), QString(QLatin1String(""))},
        {std::nullopt, QStringLiteral("expired"), QStringLiteral("expired")},
        {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("first")},
    };
    for (const Case& c : cases) {
        Model model;
        model.logIn();
        // A first log-out sets the request that the table starts from.
        if (c.requestBefore)
            model.logOut(*c.requestBefore);
        ASSERT_EQ(model.loginRequest(), c.requestBefore);
        // In rows with an earlier request the model is already logged out here; in the others this
        // call ends the session.
        model.logOut(c.reason);
        EXPECT_EQ(model.loginRequest(), c.requestAfter) << c.reason.toStdString();
        EXPECT_FALSE(model.loggedIn());
    }
}

TEST_F(ModelTest, LogOutDropsTheListsAndTheLocalComputer)
{
    Model model;
    model.logIn();
    model.updateNodeFromJson(JsonObjectFromText(kLocalOnline));
    // Puts a connection into the list, so that finding it empty after the log-out proves
    // something.
    model.connectionWithId(QStringLiteral("3"));
    model.logOut();
    EXPECT_FALSE(model.loggedIn());
    EXPECT_EQ(model.localNode(), nullptr);
    EXPECT_TRUE(model.nodes().isEmpty());
    EXPECT_TRUE(model.connections().isEmpty());
    EXPECT_EQ(model.loginRequest(), QString(QLatin1String("")));
}

TEST_F(ModelTest, ServerStateUnknownEmptiesTheListFalseKeepsIt)
{
    for (const std::optional<bool> state : {std::optional<bool>(), std::optional<bool>(false)}) {
        Model model;
        model.logIn();
        model.updateNodeFromJson(JsonObjectFromText(kLocalOnline));
        model.updateNodeFromJson(JsonObjectFromText(kOwnOnline));
        // Holds the local computer by its own pointer, because the unknown state empties the list
        // and the object must still be readable afterwards.
        const NodePtr local = model.localNode();
        model.updateServerLoggedIn(state);
        EXPECT_FALSE(local->online());
        EXPECT_EQ(model.serverLoggedIn(), state);
        // The condition asks whether the optional holds a value, not whether that value is true:
        // false keeps "1" and "7", and only the missing value expects an empty list.
        EXPECT_EQ(Ids(model.nodes()), state ? QStringList({"1", "7"}) : QStringList());
        EXPECT_TRUE(model.loggedIn());
    }
}

TEST_F(ModelTest, ComputerWhoseOnlineStateFlipsMovesAtOnce)
{
    Model model;
    model.logIn();
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "b", "status": "online"})"));
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "c", "status": "offline"})"));
    EXPECT_EQ(Ids(model.nodes()), QStringList({"2", "3"}));
    // No sort is requested here. The model follows each computer's online state, so "2" going
    // offline and "3" coming online turn the order from 2, 3 into 3, 2.
    model.findNodeWithId(QStringLiteral("2"))->updateOnlineFromServerLoggedIn(false);
    model.findNodeWithId(QStringLiteral("3"))->updateOnlineFromServerLoggedIn(true);
    EXPECT_EQ(Ids(model.nodes()), QStringList({"3", "2"}));
}

TEST_F(ModelTest, ConnectionsAreKeptWhileLoggedInOnly)
{
    Model model;
    // While logged out, each call makes a new connection that the model does not keep. Holding the
    // first one also stops its address from being reused, so the comparison below is reliable.
    const ConnectionPtr loose = model.connectionWithId(QStringLiteral("3"));
    ASSERT_NE(loose, nullptr);
    EXPECT_NE(model.connectionWithId(QStringLiteral("3")), loose);
    EXPECT_EQ(model.connectionWithId(QString()), nullptr);

    model.logIn();
    const ConnectionPtr kept = model.connectionWithId(QStringLiteral("3"));
    EXPECT_EQ(model.connectionWithId(QStringLiteral("3")), kept);
    EXPECT_EQ(model.connections().size(), 1);
    // Only the model's list lets go of the connection; the pointer held in this test keeps the
    // object alive.
    model.forgetConnectionWithId(QStringLiteral("3"));
    EXPECT_TRUE(model.connections().isEmpty());
}

TEST_F(ModelTest, AddingWithAnEmptyIdMakesNothing)
{
    Model model;
    model.logIn();
    // A null id and an empty one are refused alike: the caller gets a null pointer, which it must
    // check, and the list stays empty.
    EXPECT_EQ(model.addNodeWithId(QString()), nullptr);
    EXPECT_EQ(model.addNodeWithId(QStringLiteral("")), nullptr);
    EXPECT_TRUE(model.remoteNodes().isEmpty());
}

TEST_F(ModelTest, TheApplicationHasOneModel)
{
    // The shared instance is the same object on every call. The other tests here build their own
    // Model instead, so no state passes from one to the next.
    EXPECT_EQ(Model::model(), Model::model());
}
