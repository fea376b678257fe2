/*
 * Feeds JSON records to devices and computers and checks the state derived from them: the row's
 * action, the lock, reconnecting, the invites, and which devices a computer keeps. Rules of a
 * single device are tested on one built directly on a fixture computer, while the rules for
 * keeping or dropping devices go through the computer's own record. Notification tests attach
 * their counter after the starting record, so that only the later change is counted. Nothing here
 * sends an operation to the library.
 */
#include "ModelTestSupport.h"

#include "model/Connection.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"
#include "model/UsbDevice.h"

namespace {

// The account fixture supplies the computers local, own and shared; node() finds them by the names
// used in the tables.
class DeviceTest : public AccountModelTest
{
protected:
    // A device of the computer made from a device record's members.
    static DevicePtr DeviceOf(const NodePtr& node, const char* record)
    {
        // Making the device directly bypasses the computer's filter, so a test can examine a
        // device that the computer would not list, such as an offline one without a remembered
        // connection.
        auto device = std::make_shared<UsbDevice>(QStringLiteral("d"), node.get());
        device->updateFromJson(JsonObjectFromText(record));
        return device;
    }
};

} // namespace

// The order of the rules shows in the rows. On the local computer the lock comes before the
// status, so a locked shared device offers Unlock. On an own computer, an offline computer or
// device gives Forget. On a shared computer, anything but an accepted invite gives Decline, even
// an empty list; after that an offline computer does not force Forget, and an online device there
// still offers Connect.
TEST_F(DeviceTest, ActionTable)
{
    struct Case
    {
        const char* computer;
        bool computerOnline;
        const char* record;
        Device::Action action;
    } const cases[] = {
        {"local", true, R"({"locked": true, "status": "shared"})", Device::Action::Unlock},
        {"local", true, R"({"locked": false, "status": "shared"})", Device::Action::Disconnect},
        {"local", true, R"({"locked": false, "status": "online"})", Device::Action::Lock},
        {"own", false, R"({"status": "online"})", Device::Action::Forget},
        {"own", false, R"({"status": "shared"})", Device::Action::Forget},
        {"own", true, R"({"status": "offline"})", Device::Action::Forget},
        {"own", true, R"({"status": "online"})", Device::Action::Connect},
        {"own", true, R"({"status": "shared"})", Device::Action::Disconnect},
        {"shared", true, R"({"status": "shared", "invites": [{"id_invite": "5", "status": "created"}]})", Device::Action::Decline},
        {"shared", true, R"({"status": "online", "invites": []})", Device::Action::Decline},
        {"shared", true, R"({"status": "offline", "connect_info": {"status": "done"},
                              "invites": [{"id_invite": "5", "status": "accepted"}]})", Device::Action::Forget},
        {"shared", false, R"({"status": "online", "invites": [{"id_invite": "5", "status": "accepted"}]})", Device::Action::Connect},
        {"shared", true, R"({"status": "shared", "invites": [{"id_invite": "5", "status": "accepted"}]})", Device::Action::Disconnect},
        {"shared", true, R"({"status": "online", "invites": [{"id_invite": "5", "status": "accepted"}]})", Device::Action::Connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.computer) + " " + c.record);
        const NodePtr computer = node(c.computer);
        // The computers are reused from row to row, so each row sets the online state itself;
        // otherwise a false from one row would carry into the next.
        computer->updateOnlineFromServerLoggedIn(c.computerOnline);
        EXPECT_EQ(DeviceOf(computer, c.record)->action(), c.action);
    }
}

TEST_F(DeviceTest, ActionLabels)
{
    EXPECT_EQ(Device::actionName(Device::Action::Lock), QStringLiteral("lock"));
    EXPECT_EQ(Device::actionName(Device::Action::Unlock), QStringLiteral("unlock"));
    EXPECT_EQ(Device::actionName(Device::Action::Connect), QStringLiteral("connect"));
    EXPECT_EQ(Device::actionName(Device::Action::Disconnect), QStringLiteral("disconnect"));
    EXPECT_EQ(Device::actionName(Device::Action::Forget), QStringLiteral("forget"));
    EXPECT_EQ(Device::actionName(Device::Action::Decline), QStringLiteral("decline"));
}

// Reconnecting needs the status "done" and no "id_connection": the same status with id "5" does
// not count, nor does "sharing" or a missing "connect_info".
TEST_F(DeviceTest, ReconnectingOnlyForExactlyAFinishedConnection)
{
    EXPECT_TRUE(DeviceOf(own, R"({"connect_info": {"status": "done"}})")->reconnecting());
    EXPECT_FALSE(DeviceOf(own, R"({"connect_info": {"status": "done", "id_connection": "5"}})")->reconnecting());
    EXPECT_FALSE(DeviceOf(own, R"({"connect_info": {"status": "sharing"}})")->reconnecting());
    EXPECT_FALSE(DeviceOf(own, R"({})")->reconnecting());
}

// "locked" wins when both members are present, so "locked": false with "access": "deny" is
// unlocked. With neither member a local device counts as locked.
TEST_F(DeviceTest, LocalDeviceLockFromLockedOrAccess)
{
    struct Case
    {
        const char* record;
        bool locked;
    } const cases[] = {
        {R"({"access": "allow"})", false}, {R"({"access": "deny"})", true}, {R"({})", true},
        {R"({"locked": false, "access": "deny"})", false}, {R"({"locked": true, "access": "allow"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceOf(local, c.record)->locked(), c.locked) << c.record;
    // The lock of a device of another computer is not taken from its record.
    EXPECT_FALSE(DeviceOf(own, R"({"locked": true})")->locked());
}

TEST_F(DeviceTest, InvitesInAndOut)
{
    const DevicePtr incoming =
        DeviceOf(shared, R"({"invites": [{"id_invite": "8", "status": "accepted"}, {"id_invite": "9", "status": "created"}]})");
    // With several invites in the record the first one counts: 8 is taken and its "accepted"
    // decides, although 9 is only "created".
    EXPECT_EQ(incoming->incomingInvite(), QStringLiteral("8"));
    EXPECT_TRUE(incoming->incomingInviteAccepted());
    EXPECT_FALSE(incoming->outgoingInvites().has_value());

    const DevicePtr none = DeviceOf(shared, R"({"invites": []})");
    EXPECT_TRUE(none->incomingInvite().isNull());
    EXPECT_FALSE(none->incomingInviteAccepted());

    const DevicePtr outgoing = DeviceOf(local, R"({"invites": [{"id_invite": "4", "email": "bo@x", "status": "created"}]})");
    ASSERT_TRUE(outgoing->outgoingInvites().has_value());
    EXPECT_EQ(outgoing->outgoingInvites()->size(), 1);
    EXPECT_TRUE(outgoing->incomingInvite().isNull());
    // A record without "invites" gives no list at all, so callers have to check the optional
    // before using it.
    EXPECT_FALSE(DeviceOf(local, R"({})")->outgoingInvites().has_value());
}

TEST_F(DeviceTest, DeviceRecordNotifiesTheActionAfterEveryFieldItReads)
{
    // Starts online so that the later "offline" really changes "connected"; the counter is
    // attached afterwards and misses this first update.
    const DevicePtr device = DeviceOf(own, R"({"status": "online"})");
    KeyCounter counter(*device);
    device->updateFromJson(JsonObjectFromText(R"({"name": "stick", "status": "offline", "connect_info": {"status": "done"}})"));
    EXPECT_EQ(counter.count(ModelKey::action), 2); // "deviceStatus" (through "connected") and "reconnecting"
    EXPECT_EQ(counter.count(ModelKey::connected), 1);
    EXPECT_EQ(counter.count(ModelKey::name), 1);
    EXPECT_EQ(device->description(), QStringLiteral("'stick' <d @ #2>"));
}

TEST_F(DeviceTest, ComputerKeepsDevicesByIdAndDropsWhatItCannotList)
{
    own->updateFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online", "devices": [
        {"id_device": "a", "usb_info": {"class": 8}, "status": "online"},
        {"id_device": "b", "kind": "usbdevice", "status": "online"},
        {"id_device": "c", "com_info": {}, "status": "online"},
        {"id_device": "v", "usb_info": {}, "status": "virtual"}]})"));
    // "a" qualifies by its "usb_info" and "b" by its kind alone. "c" has only "com_info", and "v"
    // is dropped for the status "virtual" despite its "usb_info".
    ASSERT_EQ(own->devices().size(), 2);
    const DevicePtr a = own->deviceWithId(QStringLiteral("a"));
    const DevicePtr b = own->deviceWithId(QStringLiteral("b"));
    EXPECT_EQ(own->deviceWithId(QStringLiteral("c")), nullptr);
    EXPECT_EQ(own->deviceWithId(QStringLiteral("v")), nullptr);

    // Same ids: same objects. A kind other than "usbdevice" drops the device.
    own->updateFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online", "devices": [
        {"id_device": "a", "usb_info": {"class": 3}, "status": "online"},
        {"id_device": "b", "kind": "serial", "usb_info": {}, "status": "online"}]})"));
    // "b" now carries "usb_info" as well, but the kind "serial" outweighs it. "a" stays the same
    // object while its class changes from 8 to 3, so pointers held elsewhere remain valid across
    // records.
    ASSERT_EQ(own->devices().size(), 1);
    EXPECT_EQ(own->devices().first(), a);
    EXPECT_EQ(qobject_cast<UsbDevice*>(a.get())->usbClass(), 3);
    EXPECT_EQ(b.use_count(), 1); // only the test holds the dropped device
}

TEST_F(DeviceTest, OfflineDevicesOfOwnComputersNeedARememberedConnection)
{
    // One list for both computers. On the own computer only "back" survives: "gone" has no
    // "connect_info", and "half" has an "id_connection", the same condition that reconnecting()
    // tests. The shared computer keeps all three.
    const char* const devices = R"("devices": [
        {"id_device": "gone", "usb_info": {}, "status": "offline"},
        {"id_device": "back", "usb_info": {}, "status": "offline", "connect_info": {"status": "done"}},
        {"id_device": "half", "usb_info": {}, "status": "offline", "connect_info": {"status": "done", "id_connection": "6"}}])";
    own->updateFromJson(JsonObjectFromText(QStringLiteral(R"({"id_comp": "2", "status": "online", %1})").arg(QLatin1String(devices)).toUtf8()));
    EXPECT_EQ(own->devices().size(), 1);
    EXPECT_NE(own->deviceWithId(QStringLiteral("back")), nullptr);

    shared->updateFromJson(
        JsonObjectFromText(QStringLiteral(R"({"id_comp": "3", "status": "online", "email": "ann@x", %1})").arg(QLatin1String(devices)).toUtf8()));
    EXPECT_EQ(shared->devices().size(), 3);
}

// The computer is told only when an error appears or disappears. Replacing "failed" by "failed
// again" leaves the count at 1, and clearing it raises the count to 2.
TEST_F(DeviceTest, ErrorPresenceChangeRedrawsTheComputerRow)
{
    const DevicePtr device = DeviceOf(own, R"({})");
    KeyCounter computer(*own);
    device->setError(QStringLiteral("failed"));
    device->setError(QStringLiteral("failed again"));
    EXPECT_EQ(computer.count(ModelKey::devices), 1);
    device->setError(QString());
    EXPECT_EQ(computer.count(ModelKey::devices), 2);
}
