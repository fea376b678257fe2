// The demo account that scripts/run.sh plays when no local service answers: the control
// library, linked to the simulators in demo mode, receives this computer and the other one,
// the account's e-mail and a connected service; every change it asks for comes back in the
// computer's new record; logging out and signing in again with the demo's password work.

#include "LibraryHarness.h"
#include "corvanti.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <fstream>
#include <functional>
#include <sstream>

using corvanti::testing::LibraryHarness;

namespace {

// These ids must match those in the demo account, because the tests both address their commands
// and pick out the records by them.
const char* const kLocal = "demo-this-computer";
const char* const kCamera = "demo-camera";

// Reads the account from its source file, so the expected e-mail and password follow any edit
// there. A missing file gives empty text, which fails to parse; that is recorded as a failure, but
// the caller still goes on with the value returned.
Json::Value DemoAccount()
{
    std::ifstream file(CORVANTI_TEST_SOURCE_DIR "/sim/demo_account.json");
    std::stringstream text;
    text << file.rdbuf();
    Json::Value account;
    EXPECT_TRUE(Json::Reader().parse(text.str(), account));
    return account;
}

// Takes a whole computer_changed event, not just its comp_info. A record without devices gives a
// null list, which the loop passes over, so the answer is false.
bool HasDevice(const Json::Value& computer, const std::string& id, const std::string& kind)
{
    for (const Json::Value& device : computer["comp_info"]["devices"]) {
        if (device["id_device"].asString() == id && device["kind"].asString() == kind)
            return true;
    }
    return false;
}

// A device that is not in the record gives a null value. Its fields are null as well and equal
// neither true, false nor an empty array, so a check such as "unlocked" fails for a missing camera
// instead of passing by accident.
Json::Value DeviceOf(const Json::Value& computer, const std::string& id)
{
    for (const Json::Value& device : computer["comp_info"]["devices"]) {
        if (device["id_device"].asString() == id)
            return device;
    }
    return Json::Value();
}

// The id is copied into the returned function, which outlives the temporary string that a call
// with a literal creates.
std::function<bool(const Json::Value&)> ComputerChanged(const std::string& id)
{
    return [id](const Json::Value& event) { return event["event"] == "computer_changed" && event["id_comp"] == id; };
}

// gtest makes a new fixture object for each test, so each one has its own harness and goes through
// SetUp again.
class DemoAccountTest : public ::testing::Test
{
protected:
    LibraryHarness harness;

    void SetUp() override
    {
        ASSERT_TRUE(harness.StartLocalService("--demo"));
        harness.Init();
        // Waiting for the other computer's record means that a test body begins only after the
        // account's data has reached the library.
        ASSERT_FALSE(harness.WaitEvent(ComputerChanged("demo-workshop")).isNull());
    }

    // gtest calls this even when an assertion in SetUp has failed and the test body was left out.
    void TearDown() override { harness.Deinit(); }

    // The "error" of the command's result; "" when it did not start or had no result.
    std::string ResultOf(int id)
    {
        // An id of zero or less means that the command did not start, so there is no result to
        // wait for. The empty text then fails the caller's comparison with "OK".
        if (id <= 0)
            return std::string();
        return harness.WaitCommandResult(id)["result"]["error"].asString();
    }
};

TEST_F(DemoAccountTest, TheLibraryReceivesBothComputers)
{
    // Both connections must be up in one and the same event; an event with only the pipe connected
    // does not count.
    const Json::Value status = harness.WaitEvent([](const Json::Value& event) {
        return event["event"] == "status_changed" && event["status"]["pipe"] == "connected" &&
               event["status"]["server"] == "connected";
    });
    EXPECT_FALSE(status.isNull());
    EXPECT_EQ(harness.WaitEventNamed("misc_info")["email"].asString(), DemoAccount()["email"].asString());

    // The name is part of the condition, so a record of this computer that does not carry it yet
    // is passed over.
    const Json::Value local = harness.WaitEvent([](const Json::Value& event) {
        return event["event"] == "computer_changed" && event["id_comp"] == kLocal &&
               event["comp_info"]["comp_name"] == "This computer";
    });
    EXPECT_EQ(local["comp_info"]["status"].asString(), "online") << local;
    EXPECT_TRUE(HasDevice(local, kCamera, "usbdevice")) << local;

    const Json::Value other = harness.WaitEvent(ComputerChanged("demo-workshop"));
    EXPECT_EQ(other["comp_info"]["comp_name"].asString(), "Workshop PC") << other;
    EXPECT_TRUE(HasDevice(other, "demo-usb-1", "usbdevice")) << other;
    EXPECT_TRUE(HasDevice(other, "demo-printer", "usbdevice")) << other;
    // The exact count makes a device too many fail as well, which the two checks above would let
    // through.
    EXPECT_EQ(other["comp_info"]["devices"].size(), 2u) << other;
}

// The cases run in order on one account and build on each other: "unlock" undoes "lock", and
// "invite removed" needs the id that "invite" found. Moving or removing a case can break a later
// one.
TEST_F(DemoAccountTest, EveryChangeComesBackInTheComputersRecord)
{
    struct Case {
        const char* what;
        std::function<int()> start;
        const char* computer;
        std::function<bool(const Json::Value& record)> shows;
    };
    // Declared before the table because two of its functions hold a reference to it. It has no id
    // yet when the table is built; a copy taken then would never see the one stored later.
    std::string invite;
    const std::vector<Case> cases = {
        {"lock", [] { return CV_LockDeviceAsync(kLocal, kCamera, 1, -1); }, kLocal,
         [](const Json::Value& r) { return DeviceOf(r, kCamera)["locked"] == true; }},
        {"unlock", [] { return CV_LockDeviceAsync(kLocal, kCamera, 0, -1); }, kLocal,
         [](const Json::Value& r) { return DeviceOf(r, kCamera)["locked"] == false; }},
        {"description", [] { return CV_SetDeviceDescriptionAsync(kLocal, kCamera, "Meeting room", -1); }, kLocal,
         [](const Json::Value& r) { return DeviceOf(r, kCamera)["description"] == "Meeting room"; }},
        {"invite", [] { return CV_MakeInviteAsync(kLocal, kCamera, "friend@example.com", -1); }, kLocal,
         [&invite](const Json::Value& r) {
             // The size is tested first, so the first invite is read only when there is exactly
             // one.
             const Json::Value invites = DeviceOf(r, kCamera)["invites"];
             if (invites.size() != 1 || invites[0]["email"] != "friend@example.com" || invites[0]["status"] != "created")
                 return false;
             // Checking the record also stores the id for the removal case, and only once the
             // e-mail and status fit.
             invite = invites[0]["id_invite"].asString();
             return true;
         }},
        {"invite removed", [&invite] { return CV_DeleteInviteAsync(invite.c_str(), -1); }, kLocal,
         [](const Json::Value& r) { return DeviceOf(r, kCamera)["invites"] == Json::Value(Json::arrayValue); }},
        {"rename this computer", [] { return CV_SetComputerNameAsync(kLocal, "Front desk", -1); }, kLocal,
         [](const Json::Value& r) { return r["comp_info"]["comp_name"] == "Front desk"; }},
        {"rename the other computer", [] { return CV_SetComputerNameAsync("demo-workshop", "Garage", -1); },
         "demo-workshop", [](const Json::Value& r) { return r["comp_info"]["comp_name"] == "Garage"; }},
    };
    for (const Case& change : cases) {
        // Counted before the command starts, so the record is found whether it arrives before or
        // after the result, and an older record that already shows an unlocked camera cannot pass
        // as the answer to "unlock".
        const size_t before = harness.EventCount();
        EXPECT_EQ(ResultOf(change.start()), "OK") << change.what;
        const Json::Value record = harness.WaitEventAfter(before, [&](const Json::Value& event) {
            return ComputerChanged(change.computer)(event) && change.shows(event);
        });
        EXPECT_FALSE(record.isNull()) << change.what;
    }
}

TEST_F(DemoAccountTest, LogOutAndSignInAgainWithTheDemoPassword)
{
    ASSERT_TRUE(harness.Web().StartDemo());
    harness.Web().UseAsWebService();
    const Json::Value account = DemoAccount();
    const std::string email = account["email"].asString();

    // Counted before logging out, so that only a login_required caused by this command is
    // accepted.
    size_t before = harness.EventCount();
    EXPECT_EQ(ResultOf(CV_LogoutComputerAsync(kLocal, -1)), "OK");
    EXPECT_FALSE(harness.WaitEventAfter(before, [](const Json::Value& e) { return e["event"] == "login_required"; }).isNull());

    // Each refused attempt has one wrong part: first an unknown e-mail with the right password,
    // then the right e-mail with a wrong password. This ties each error to its cause, and both
    // come before the good sign-in to show that they do not block it.
    EXPECT_EQ(ResultOf(CV_LoginComputerAsync("someone@example.com", account["password"].asCString(), -1)), "NOT_REGISTERED");
    EXPECT_EQ(ResultOf(CV_LoginComputerAsync(email.c_str(), "not-the-password", -1)), "WRONG_PASSWORD");
    // Counted anew, so the connected status and the workshop's record must follow this sign-in and
    // cannot be left from the session before the logout.
    before = harness.EventCount();
    EXPECT_EQ(ResultOf(CV_LoginComputerAsync(email.c_str(), account["password"].asCString(), -1)), "OK");
    EXPECT_FALSE(harness
                     .WaitEventAfter(before,
                                     [](const Json::Value& e) {
                                         return e["event"] == "status_changed" && e["status"]["server"] == "connected";
                                     })
                     .isNull());
    // Searches from the same count as the status above, so the two events may come in either
    // order.
    EXPECT_FALSE(harness.WaitEventAfter(before, ComputerChanged("demo-workshop")).isNull());
}

} // namespace
