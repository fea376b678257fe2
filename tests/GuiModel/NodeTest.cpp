#include "ModelTestSupport.h"

#include "model/Device.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"
#include "model/NodeOrder.h"

namespace {

QStringList Names(const QList<NodePtr>& nodes)
{
    QStringList names;
    for (const NodePtr& node : nodes)
        names.append(node->name());
    return names;
}

QStringList Ids(const QList<NodePtr>& nodes)
{
    QStringList ids;
    for (const NodePtr& node : nodes)
        ids.append(node->nodeId());
    return ids;
}

QJsonObject Computer(const QString& id, const QString& name, bool online, const QString& host = QString(),
                     const QJsonArray& devices = QJsonArray())
{
    QJsonObject record{{"id_comp", id}, {"comp_name", name}, {"status", online ? "online" : "offline"}, {"devices", devices}};
    if (!host.isNull())
        record.insert(QStringLiteral("email"), host);
    return record;
}

// A device that keeps another account's computer listed.
const QJsonArray kOneDevice{QJsonObject{{"id_device", "d"}, {"usb_info", QJsonObject()}, {"status", "online"}}};

} // namespace

TEST_F(ModelTest, SortShowsOwnOnlineThenOtherAccountsThenOwnOffline)
{
    Model model;
    model.logIn();
    model.updateNodeFromJson(Computer("30", "offline own", false));
    model.updateNodeFromJson(Computer("21", "B's", true, "b@x", kOneDevice));
    model.updateNodeFromJson(Computer("10", "ten", true));
    model.updateNodeFromJson(Computer("20", "A's", true, "a@x", kOneDevice));
    model.updateNodeFromJson(Computer("9", "nine", true));
    QJsonObject local = Computer("99", "local", true);
    local.insert(QStringLiteral("local"), true);
    model.updateNodeFromJson(local);
    EXPECT_EQ(Names(model.nodes()), QStringList({"local", "nine", "ten", "A's", "B's", "offline own"}));

    // The rule-by-rule comparison agrees with that order pair by pair.
    const QList<NodePtr> nodes = model.nodes();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        for (qsizetype j = i + 1; j < nodes.size(); ++j) {
            EXPECT_LT(nodes[i]->compare(*nodes[j]), 0) << i << " " << j;
            EXPECT_GT(nodes[j]->compare(*nodes[i]), 0) << i << " " << j;
        }
    }
}

// With the local computer offline, another account's computer comes before it, it comes
// before an own online computer, and that one before the other account's: a cycle. The list
// still gets one fixed order: own online, other accounts, then the local computer at the head
// of the own offline ones.
TEST_F(ModelTest, OfflineLocalComputerGivesAFixedOrderDespiteTheCycle)
{
    Model model;
    model.logIn();
    QJsonObject local = Computer("1", "local", true);
    local.insert(QStringLiteral("local"), true);
    model.updateNodeFromJson(local);
    model.updateNodeFromJson(Computer("2", "own online", true));
    model.updateNodeFromJson(Computer("3", "shared", true, "a@x", kOneDevice));
    model.updateNodeFromJson(Computer("4", "own offline", false));
    model.updateServerLoggedIn(false);

    const NodePtr localNode = model.localNode();
    const NodePtr online = model.findNodeWithId(QStringLiteral("2"));
    const NodePtr shared = model.findNodeWithId(QStringLiteral("3"));
    ASSERT_LT(shared->compare(*localNode), 0);
    ASSERT_LT(localNode->compare(*online), 0);
    ASSERT_LT(online->compare(*shared), 0);

    EXPECT_EQ(Names(model.nodes()), QStringList({"own online", "shared", "local", "own offline"}));
    model.sortNodes();
    EXPECT_EQ(Names(model.nodes()), QStringList({"own online", "shared", "local", "own offline"}));

    // Without another account's computer the rules agree again: the local computer first.
    model.removeNodesWithIds({QStringLiteral("3")});
    model.sortNodes();
    EXPECT_EQ(Names(model.nodes()), QStringList({"local", "own online", "own offline"}));
}

// Each record says for itself whether the address is confirmed: the first one too.
TEST_F(ModelTest, ConfirmedAddressCountsFromTheFirstRecord)
{
    Node node(QStringLiteral("1"), nullptr);
    QJsonObject record = Computer("1", "n", true);
    record.insert(QStringLiteral("external_ip"), QStringLiteral("confirmed"));
    node.updateFromJson(record);
    EXPECT_TRUE(node.online());
    EXPECT_TRUE(node.extIP());
    EXPECT_EQ(node.imageName(), QStringLiteral("green_indicator"));

    record.insert(QStringLiteral("external_ip"), QStringLiteral("none"));
    node.updateFromJson(record);
    EXPECT_FALSE(node.extIP());
    EXPECT_EQ(node.imageName(), QStringLiteral("yellow_indicator"));

    // Offline, the address is still the record's; the dot shows the computer offline.
    record.insert(QStringLiteral("external_ip"), QStringLiteral("confirmed"));
    record.insert(QStringLiteral("status"), QStringLiteral("offline"));
    node.updateFromJson(record);
    EXPECT_FALSE(node.online());
    EXPECT_TRUE(node.extIP());
    EXPECT_EQ(node.imageName(), QStringLiteral("offline_indicator"));
}

TEST_F(ModelTest, ComputerRecordNotifiesEachFieldAndItsDerivedKeysOnce)
{
    Node node(QStringLiteral("1"), nullptr);
    KeyCounter counter(node);
    node.updateFromJson(Computer("1", "n", true));
    EXPECT_EQ(counter.summary(), QStringLiteral("canEditName=1 devices=1 displayedName=2 extIP=1 host=1 image=2 name=1 "
                                                "online=1 status=2"));
}

TEST_F(ModelTest, ExpandedIsAnnouncedOnlyWhenItChanges)
{
    // The outline tells each row it expands, also rows that already were.
    Node node(QStringLiteral("1"), nullptr);
    KeyCounter counter(node);
    struct Step
    {
        bool expanded;
        int announced;
    } const steps[] = {{true, 0}, {false, 1}, {false, 1}, {true, 2}, {true, 2}};
    for (const Step& step : steps) {
        node.setExpanded(step.expanded);
        EXPECT_EQ(node.expanded(), step.expanded);
        EXPECT_EQ(counter.count(QStringLiteral("expanded")), step.announced);
    }
    EXPECT_EQ(counter.summary(), QStringLiteral("expanded=2"));
}

TEST_F(ModelTest, ComputerRowTexts)
{
    struct Case
    {
        bool online;
        int devices;
        bool showNodeId;
        const char* status;
    } const cases[] = {
        {true, 0, false, "(no devices)"},  {true, 1, false, "(1 device)"}, {true, 2, false, "(2 devices)"},
        {false, 2, false, "(offline)"},
        // The number is the service's, isolated.
        {true, 2, true, "(#\u2068" "5\u2069 - 2 devices)"},
    };
    for (const Case& c : cases) {
        DisplaySwitches::instance().setOverride(QStringLiteral("showNodeId"), c.showNodeId);
        QJsonArray devices;
        for (int i = 0; i < c.devices; ++i)
            devices.append(QJsonObject{{"id_device", QString::number(i)}, {"usb_info", QJsonObject()}, {"status", "online"}});
        Node node(QStringLiteral("5"), nullptr);
        node.updateFromJson(Computer("5", "n", c.online, QString(), devices));
        EXPECT_EQ(node.status(), QString::fromUtf8(c.status));
    }
}

TEST_F(ModelTest, DisplayedNameShowsTheOwnerInBold)
{
    Node own(QStringLiteral("1"), nullptr);
    own.updateFromJson(Computer("1", "Desk <1>", true));
    EXPECT_EQ(own.displayedName().plainText(), QStringLiteral("Desk <1>"));
    EXPECT_EQ(own.displayedName().richText(), QStringLiteral("Desk &lt;1&gt;"));
    EXPECT_TRUE(own.canEditName());

    Node shared(QStringLiteral("2"), nullptr);
    shared.updateFromJson(Computer("2", "Lab", true, "ann@x"));
    EXPECT_EQ(shared.displayedName().plainText(), QStringLiteral("ann@x / Lab"));
    EXPECT_EQ(shared.displayedName().richText(), QStringLiteral("<b>ann@x</b> / Lab"));
    EXPECT_FALSE(shared.canEditName());
    EXPECT_EQ(shared.description(), QStringLiteral("Node #2 'ann@x/Lab' O- (0 devices)"));
}

TEST_F(ModelTest, DeviceSubscriptionStartsOnceAndEndsWithItsContext)
{
    Node node(QStringLiteral("1"), nullptr);
    QList<int> sizes;
    auto context = std::make_unique<QObject>();
    node.subscribeOnceOnDevices(context.get(), [&](const QList<DevicePtr>& devices) { sizes.append(int(devices.size())); });
    node.subscribeOnceOnDevices(context.get(), [&](const QList<DevicePtr>&) { sizes.append(-1); });
    EXPECT_TRUE(node.hasDevicesSubscription());
    node.updateFromJson(Computer("1", "n", true, QString(), kOneDevice));
    EXPECT_EQ(sizes, QList<int>({0, 1}));
    context.reset();
    node.updateFromJson(Computer("1", "n", true));
    EXPECT_EQ(sizes, QList<int>({0, 1}));
}

TEST_F(ModelTest, ComputerRecordWithoutADeviceListLeavesNoDevices)
{
    Node node(QStringLiteral("1"), nullptr);
    node.updateFromJson(Computer("1", "n", true, QString(), kOneDevice));
    ASSERT_EQ(node.devices().size(), 1);
    node.updateFromJson(JsonObjectFromText(R"({"id_comp": "1", "status": "online", "devices": "none"})"));
    EXPECT_TRUE(node.devices().isEmpty());
    EXPECT_TRUE(node.name().isNull());
}

// The list keeps its order by moving only the computers that change: after every step of a
// mixed stream (new computers, online flips, owners that change, another local computer, the
// server state, computers that go) that sorts, it is the list a whole sort gives.
TEST_F(ModelTest, OrderKeptStepByStepIsTheWholeSortsOrder)
{
    Model model;
    model.logIn();
    quint32 seed = 7;
    const auto next = [&seed](quint32 range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const QStringList hosts{QString(), QString(), QString(), "a@x", "b@x"};
    for (int step = 0; step < 600; ++step) {
        const QString id = QString::number(next(40));
        const quint32 kind = next(20);
        if (kind == 0) {
            // Removing sorts nothing: the next record sorts again.
            model.removeNodesWithIds({id});
            continue;
        }
        if (kind == 1) {
            model.updateServerLoggedIn(next(3) ? std::optional<bool>(next(2) == 1) : std::nullopt);
        } else {
            QJsonObject record = Computer(id, "pc " + id, next(2) == 1, hosts.at(int(next(quint32(hosts.size())))), kOneDevice);
            if (kind == 2)
                record.insert(QStringLiteral("local"), true);
            model.updateNodeFromJson(record);
        }
        // Every computer here has a name: nodes() is the whole list.
        QList<NodePtr> sorted = model.nodes();
        sortNodeList(sorted, model.localNode().get());
        ASSERT_EQ(Ids(model.nodes()), Ids(sorted)) << "step " << step;
    }
}
