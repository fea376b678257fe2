// The demo account that scripts/run.sh plays when no local service answers: the control
// library, linked to the simulator in demo mode, receives this computer and the other one
// with its USB device and COM port, the account's e-mail and a connected service.

#include "LibraryHarness.h"

#include <gtest/gtest.h>
#include <json/writer.h>

using corvanti::testing::LibraryHarness;

namespace {

bool HasDevice(const Json::Value& computer, const std::string& id, const std::string& kind)
{
    for (const Json::Value& device : computer["comp_info"]["devices"]) {
        if (device["id_device"].asString() == id && device["kind"].asString() == kind)
            return true;
    }
    return false;
}

TEST(DemoAccount, TheLibraryReceivesBothComputers)
{
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService("--demo"));
    harness.Init();

    const Json::Value status = harness.WaitEvent([](const Json::Value& event) {
        return event["event"] == "status_changed" && event["status"]["pipe"] == "connected" &&
               event["status"]["server"] == "connected";
    });
    EXPECT_FALSE(status.isNull());

    const Json::Value misc = harness.WaitEventNamed("misc_info");
    EXPECT_EQ(misc["email"].asString(), "demo@corvanti.example");

    const Json::Value local = harness.WaitEvent([](const Json::Value& event) {
        return event["event"] == "computer_changed" && event["id_comp"] == "demo-this-computer" &&
               event["comp_info"]["comp_name"] == "This computer";
    });
    EXPECT_EQ(local["comp_info"]["status"].asString(), "online") << local;

    const Json::Value other = harness.WaitEvent([](const Json::Value& event) {
        return event["event"] == "computer_changed" && event["id_comp"] == "demo-workshop";
    });
    EXPECT_EQ(other["comp_info"]["comp_name"].asString(), "Workshop PC") << other;
    EXPECT_TRUE(HasDevice(other, "demo-usb-1", "usbdevice")) << other;
    EXPECT_TRUE(HasDevice(other, "demo-com-1", "comport")) << other;
    harness.Deinit();
}

} // namespace
