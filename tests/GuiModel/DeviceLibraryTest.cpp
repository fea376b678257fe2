// A device connected and disconnected through the real bridge, the real control library and
// the local-service simulator playing the demo account; its status follows the service's
// "connection_status" commands and its computer's new records.

#include "bridge/CorvantiApi.h"
#include "bridge/CorvantiDll.h"
#include "bridge/CorvantiDllDelegate.h"
#include "LibraryHarness.h"
#include "text/Localizer.h"
#include "model/Connection.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/Node.h"

#include <QTest>
#include <gtest/gtest.h>

using corvanti::testing::LibraryHarness;

namespace {

// Routes the computer and connection events into the model as the application's router does.
class ConnectionRouter : public QObject, public CorvantiDllDelegate
{
public:
    explicit ConnectionRouter(Model& model) : m_model(model) {}

    bool serviceSeen = false;
    std::vector<QString> statuses;

    void corvantiLoginRequired(CorvantiDll*, const QJsonValue&) override {}
    void corvantiService(CorvantiDll*, const QJsonObject&) override { serviceSeen = true; }
    void corvantiComputer(CorvantiDll*, const QJsonObject& compInfo) override { m_model.updateNodeFromJson(compInfo); }
    void corvantiEmailVersion(CorvantiDll*, const QJsonValue&, const QJsonValue&) override {}
    void corvantiConnection(CorvantiDll*, const QJsonObject& event) override
    {
        statuses.push_back(event.value(QStringLiteral("status")).toString());
        Device::updateConnectionFromConnectionStatus(m_model, event);
    }
    void corvantiBanners(CorvantiDll*, const QJsonObject&) override {}

private:
    Model& m_model;
};

// The model's tests share one string table (this program's status texts are looked up once).
class DeviceLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Localizer::setResourceFolder(QStringLiteral(CORVANTI_TEST_SOURCE_DIR "/GuiModel/strings"));
        Localizer::setCurrentLanguage(QStringLiteral("en"));
    }
};

} // namespace

TEST_F(DeviceLibraryTest, DeviceConnectsAndDisconnectsThroughTheLibrary)
{
    LibraryHarness harness; // outlives the bridge, which stops the library
    ASSERT_TRUE(harness.StartLocalService("--demo")); // this computer and the workshop computer
    Model model;
    model.logIn();
    ConnectionRouter router(model);
    InitCorvantiLib();
    auto dll = std::make_unique<CorvantiDll>(corvantiLibraryApi());
    model.setBridge(dll.get());
    dll->startWithDelegate(&router);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.serviceSeen; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.findNodeWithId(QStringLiteral("demo-workshop")) != nullptr; }, 15000));
    const DevicePtr device = model.findNodeWithId(QStringLiteral("demo-workshop"))->deviceWithId(QStringLiteral("demo-usb-1"));
    ASSERT_NE(device, nullptr);

    // Connect: the row button while the device is available. The service takes the connection
    // through its steps, lists it in the computer's record and then reports its traffic.
    EXPECT_EQ(device->status(), QStringLiteral("device-status-available"));
    device->buttonClicked();
    EXPECT_FALSE(device->enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->enabled(); }, 15000));
    EXPECT_TRUE(harness.Local().WaitForRequest("connect_remote_dev").isObject());
    EXPECT_TRUE(device->error().isNull()) << device->error().toStdString();
    EXPECT_EQ(device->deviceStatus(), QStringLiteral("shared"));
    EXPECT_EQ(device->action(), Device::Action::Disconnect);
    ASSERT_NE(device->connection(), nullptr);
    const ConnectionPtr connection = device->connection();
    EXPECT_EQ(connection->status(), QStringLiteral("done"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connection->kbytesIn() > 0; }, 15000));
    const double trafficIn = connection->kbytesIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connection->kbytesIn() > trafficIn; }, 15000));
    EXPECT_GT(connection->kbytesOut(), 0);

    // Disconnect: the row button again; the device is available again.
    device->buttonClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->enabled(); }, 15000));
    EXPECT_TRUE(harness.Local().WaitForRequest("disconnect_remote_dev").isObject());
    EXPECT_EQ(device->deviceStatus(), QStringLiteral("online"));
    EXPECT_TRUE(device->error().isNull()) << device->error().toStdString();
    EXPECT_EQ(device->action(), Device::Action::Connect);
    EXPECT_EQ(device->connection(), nullptr);
    EXPECT_EQ(device->status(), QStringLiteral("device-status-available"));
    ASSERT_GE(router.statuses.size(), 5u);
    EXPECT_EQ(std::vector<QString>(router.statuses.begin(), router.statuses.begin() + 3),
              (std::vector<QString>{"connecting", "sharing", "done"}));
    EXPECT_EQ(std::vector<QString>(router.statuses.end() - 2, router.statuses.end()),
              (std::vector<QString>{"disconnecting", "aborted"}));

    dll.reset();
}
