// The router and its pages over the real control library, linked to the local-service simulator:
// what the application lists after an outage of the local service.

#include "AppWindowFixture.h"
#include "BridgeTestSupport.h"
#include "JsonFromText.h"
#include "LibraryHarness.h"
#include "LocalServiceSim.h"
#include "bridge/CorvantiApi.h"
#include "model/Node.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDevicesView.h"

#include <gtest/gtest.h>

using corvanti::testing::LibraryHarness;

namespace {

// The real library behind the bridge; the harness outlives the bridge, which stops the library.
struct RealLibraryBridge
{
    LibraryHarness harness;
    CorvantiDll bridge{corvantiLibraryApi()};

    CorvantiDll& dll() { return bridge; }
};

class Outage : public AppWindowOver<RealLibraryBridge>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.StartLocalService());
        ASSERT_TRUE(harness.Local().Script("get_local_list_dev",
                                           JsonFromText(R"({"fields": {"nid": "node-local", "name": "sim-host", "st": "onl"}})")));
        setUpPages();
        app.activateSplash();
        InitCorvantiLib();
        app.startCorvanti();
        ASSERT_TRUE(waitUntil([this] { return model.daemonConnected(); }));
    }

    void TearDown() override { bridge.stop(); }

    // What the service tells a new link: its state, this computer (whose list it is then asked
    // for) with the account's computers, and each other computer's record.
    void report(const QStringList& others)
    {
        ASSERT_FALSE(harness.Local().SendCommand("service_status").empty());
        Json::Value info = JsonFromText(R"({"nid": "node-local", "name": "sim-host", "email": "user@example.com",
            "server": "3.0.1", "nodes": ["node-local"]})");
        for (const QString& id : others)
            info["nodes"].append(id.toStdString());
        ASSERT_FALSE(harness.Local().SendCommand("node_info", info).empty());
        for (const QString& id : others) {
            Json::Value record = JsonFromText(R"({"st": "onl", "devs": {}})");
            record["nid"] = id.toStdString();
            record["name"] = (id + "-host").toStdString();
            ASSERT_FALSE(harness.Local().SendCommand("notify_list_devs", record).empty());
        }
    }

    QStringList modelComputers() const
    {
        QStringList ids;
        for (const NodePtr& node : model.nodes())
            ids << node->nodeId();
        ids.sort();
        return ids;
    }

    QStringList listedComputers() const
    {
        QStringList ids;
        for (const NodePtr& node : app.devicesController->devicesView()->devicesModel()->nodes())
            ids << node->nodeId();
        ids.sort();
        return ids;
    }
};

} // namespace

// A computer that the service no longer reports once it is back from an outage is gone from the
// model and the devices page; the others are listed again.
TEST_F(Outage, AComputerTheServiceNoLongerReportsIsGoneAfterIt)
{
    report({"node-gone", "node-kept"});
    const QStringList before = {"node-gone", "node-kept", "node-local"};
    ASSERT_TRUE(waitUntil([&] { return modelComputers() == before && listedComputers() == before; }))
        << modelComputers().join(' ').toStdString() << " / " << listedComputers().join(' ').toStdString();
    EXPECT_EQ(app.activePageController(), app.devicesController);

    ASSERT_TRUE(harness.Local().Call("listen", JsonFromText(R"({"on": false})"))["ok"].asBool());
    ASSERT_TRUE(harness.Local().Close("abrupt"));
    ASSERT_TRUE(waitUntil([this] { return !model.daemonConnected(); }));
    EXPECT_EQ(app.activePageController(), app.daemonErrorController);

    ASSERT_TRUE(harness.Local().Call("listen", JsonFromText(R"({"on": true})"))["ok"].asBool());
    ASSERT_TRUE(harness.Local().WaitForConnections(2, 30));
    report({"node-kept"});
    // node-kept is sent last: once it is back, all that the service reports is in.
    const QStringList after = {"node-kept", "node-local"};
    ASSERT_TRUE(waitUntil([this] { return model.daemonConnected() && model.findNodeWithId("node-kept"); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return modelComputers() == after && listedComputers() == after; }))
        << modelComputers().join(' ').toStdString() << " / " << listedComputers().join(' ').toStdString();
    EXPECT_EQ(app.activePageController(), app.devicesController);
}
