// A device connected and disconnected through the real bridge, the real control library and
// the local-service simulator; its status follows the service's "connection_status" commands.

#include "CorvantiApi.h"
#include "CorvantiDll.h"
#include "CorvantiDllDelegate.h"
#include "LibraryHarness.h"
#include "Localizer.h"
#include "model/Connection.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/Node.h"

#include <QTest>
#include <gtest/gtest.h>
#include <json/json.h>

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

Json::Value Fields(const char* text)
{
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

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

    // The service lists the other computer's device, later with the connection to this one.
    const auto listDevice = [&](const char* connection) {
        ASSERT_FALSE(harness.Local()
                         .SendCommand("notify_list_devs",
                                      Fields((std::string(R"({"nid": "demo-workshop", "name": "Workshop PC", "st": "onl",
                                          "devs": {"demo-usb-1": {"st": "onl", "info": {"name": "Flash drive", "kind": "usb",
                                          "usb": {"cls": 8}})") + connection + "}}}")
                                                 .c_str()))
                         .empty());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.findNodeWithId(QStringLiteral("demo-workshop")) != nullptr; }, 15000));
    const DevicePtr device = model.findNodeWithId(QStringLiteral("demo-workshop"))->deviceWithId(QStringLiteral("demo-usb-1"));
    ASSERT_NE(device, nullptr);

    const auto sendStatus = [&](const char* status) {
        ASSERT_FALSE(harness.Local()
                         .SendCommand("connection_status",
                                      Fields((std::string(R"({"id_connection": "cid-9", "id_comp": "demo-workshop",
                                                             "id_device": "demo-usb-1", "status": ")") +
                                              status + "\"}")
                                                 .c_str()))
                         .empty());
    };
    const auto statusBecomes = [&](const char* key) {
        return QTest::qWaitFor([&] { return device->status() == QLatin1String(key); }, 15000);
    };

    // Connect: the row button while the device is available.
    EXPECT_EQ(device->status(), QStringLiteral("device-status-available"));
    device->buttonClicked();
    EXPECT_FALSE(device->enabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->enabled(); }, 15000));
    EXPECT_TRUE(harness.Local().WaitForRequest("connect_remote_dev").isObject());
    EXPECT_EQ(device->deviceStatus(), QStringLiteral("shared"));
    EXPECT_EQ(device->action(), Device::Action::Disconnect);

    listDevice(R"(, "conn": {"cid": "cid-9", "nid_server": "demo-workshop", "nid_client": "demo-this-computer", "st": "shared"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->connection() != nullptr; }, 15000));
    EXPECT_EQ(device->deviceStatus(), QStringLiteral("shared"));
    EXPECT_EQ(device->connection()->connId(), QStringLiteral("cid-9"));
    sendStatus("connecting");
    sendStatus("sharing");
    EXPECT_TRUE(statusBecomes("device-status-attaching")) << device->status().toStdString();
    sendStatus("disconnecting");
    EXPECT_TRUE(statusBecomes("device-status-disconnecting")) << device->status().toStdString();

    // Disconnect: the row button again.
    device->buttonClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->enabled(); }, 15000));
    EXPECT_TRUE(harness.Local().WaitForRequest("disconnect_remote_dev").isObject());
    EXPECT_EQ(device->deviceStatus(), QStringLiteral("online"));
    EXPECT_TRUE(device->error().isNull());
    sendStatus("deleted");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->connection()->status() == QLatin1String("aborted"); }, 15000));
    EXPECT_EQ(device->status(), QStringLiteral("device-status-available"));
    EXPECT_EQ(router.statuses, (std::vector<QString>{"connecting", "sharing", "disconnecting", "aborted"}));

    dll.reset();
}
