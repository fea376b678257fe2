// What a device's row shows (icon, description, status line and colour, buttons) and which of
// its menu items are enabled, by state.

#include "ModelTestSupport.h"

#include "model/Connection.h"
#include "model/Device.h"
#include "model/DeviceMenu.h"
#include "model/Model.h"
#include "model/ModelImages.h"
#include "model/ModelKeys.h"
#include "model/Node.h"
#include "model/UsbDevice.h"

#include <QFileInfo>
#include <QSet>
#include <QSvgRenderer>

namespace {

// Devices are storage devices (USB class 8) unless a record says otherwise.
class DeviceDisplayTest : public AccountModelTest
{
protected:
    // Makes a fresh device for a case, so that no lock, error or busy state is carried over from
    // the one before. It points to one of the fixture's computers but is not added to that
    // computer's devices; an event can still reach it through the id of its connection. The
    // default class is filled in before the update, since the record is applied in one go.
    std::shared_ptr<UsbDevice> deviceOf(const char* computer, const char* record)
    {
        QJsonObject members = JsonObjectFromText(record);
        if (!members.contains(QStringLiteral("usb_info")))
            members.insert(QStringLiteral("usb_info"), QJsonObject{{"class", 8}});
        auto device = std::make_shared<UsbDevice>(QStringLiteral("d"), node(computer).get());
        device->updateFromJson(members);
        return device;
    }
};

} // namespace

// The status line is chosen in layers. An error text comes before everything else. Otherwise the
// connection's state counts where it has a text of its own, such as "connecting" or
// "disconnecting"; an "aborted" connection leaves an online device simply available. A shared
// device whose connection is "done" shows who uses it, followed by the traffic. The same "sharing"
// state reads differently by side: "sharing" on the local computer, "attaching" on the own one.
TEST_F(DeviceDisplayTest, StatusColourButtonAndIcon)
{
    DisplaySwitches::instance().setOverride(QStringLiteral("showTraffic"), true);
    // The connection ids in the records differ from case to case. The model outlives the loop's
    // devices, so a repeated id could meet a connection left by an earlier case.
    struct Case
    {
        const char* computer;
        const char* record;
        const char* event; // a "connection_status" event after the record, or nullptr
        // Passed to setError when not null, and also what hasError() and noError() are checked
        // against.
        const char* error;
        const char* status;
        quint32 colour;
        const char* button;
        const char* image;
    } const cases[] = {
        {"local", R"({"status": "online", "locked": true})", nullptr, nullptr, "device-status-locked", 0xFD7B7B,
         "unlock-button", "server-1"},
        {"local", R"({"status": "online", "locked": false})", nullptr, nullptr, "device-status-available", 0x9C9C9C,
         "lock-button", "server"},
        {"local", R"({"status": "shared", "locked": false,
                      "connect_info": {"id_connection": "12", "status": "sharing", "id_comp_client": "2"}})",
         nullptr, nullptr, "device-status-sharing", 0x118AFB, "disconnect-button", "server-1"},
        {"local", R"({"status": "shared", "locked": false,
                      "connect_info": {"id_connection": "16", "status": "done", "id_comp_client": "2"}})",
         R"({"id_connection": "16", "stats": {"kbytes_in": 2, "kbytes_out": 0}})", nullptr,
         "used by \u2068desk\u2069 {in 2 KB, out 0 bytes}", 0x118AFB, "disconnect-button", "server-1"},
        {"local", R"({"status": "online", "locked": false,
                      "connect_info": {"id_connection": "17", "status": "connecting", "id_comp_client": "2"}})",
         nullptr, nullptr, "device-status-connecting-local", 0x9C9C9C, "lock-button", "server-1"},
        {"own", R"({"status": "shared", "connect_info": {"id_connection": "13", "status": "sharing", "id_comp_client": "1"}})",
         nullptr, nullptr, "device-status-attaching", 0x118AFB, "disconnect-button", "server"},
        {"own", R"({"status": "shared", "connect_info": {"id_connection": "18", "status": "disconnecting"}})", nullptr,
         nullptr, "device-status-disconnecting", 0x118AFB, "disconnect-button", "server"},
        {"own", R"({"status": "online", "connect_info": {"id_connection": "14", "status": "connecting", "id_comp_client": "1"}})",
         nullptr, nullptr, "device-status-connecting-remote", 0x9C9C9C, "connect-button", "server"},
        {"own", R"({"status": "online", "connect_info": {"id_connection": "19", "status": "aborted"}})", nullptr, nullptr,
         "device-status-available", 0x9C9C9C, "connect-button", "server"},
        {"own", R"({"status": "online"})", nullptr, "it broke", "it broke", 0xFD7B7B, "connect-button", "server"},
        {"own", R"({"status": "offline", "connect_info": {"status": "done"}})", nullptr, nullptr,
         "device/status:invite-offline", 0x9C9C9C, "forget-button", "server-1"},
        {"shared", R"({"status": "offline", "connect_info": {"id_connection": "15", "status": "done"}, "invites": [{"id_invite": "7", "status": "accepted"}]})",
         nullptr, nullptr, "device-status-offline", 0x9C9C9C, "connect-button", "server-1"},
        {"shared", R"({"status": "offline", "invites": [{"id_invite": "7", "status": "created"}]})", nullptr, nullptr,
         "device/status:invite-offline", 0x9C9C9C, "device/invite/decline.button", "server-1"},
        {"shared", R"({"status": "shared", "invites": [{"id_invite": "7", "status": "created"}]})", nullptr, nullptr,
         "", 0x118AFB, "device/invite/decline.button", "server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.computer) + " " + c.record);
        const auto device = deviceOf(c.computer, c.record);
        // The event carries only the connection's id, so it works because the record above has
        // already filed connection 16 with this device. Its 2 kilobytes become the "{in 2 KB, out
        // 0 bytes}" of the expected status.
        if (c.event)
            Device::updateConnectionFromConnectionStatus(model, JsonObjectFromText(c.event));
        if (c.error)
            device->setError(QString::fromUtf8(c.error));
        // The expected status is decoded as UTF-8 because the computer's name is wrapped in the
        // isolate characters U+2068 and U+2069.
        EXPECT_EQ(device->status(), QString::fromUtf8(c.status));
        // In these cases an error or a lock gives 0xFD7B7B, a record with status "shared"
        // 0x118AFB, and the rest 0x9C9C9C. The connection's state doesn't change the colour:
        // "connecting" on an online device stays 0x9C9C9C.
        EXPECT_EQ(device->statusColor(), c.colour);
        // An invite that is only "created" puts the decline button first, even when the device is
        // offline or shared. The button of an own device that is offline is "forget".
        EXPECT_EQ(device->buttonTitle(), QLatin1String(c.button));
        // The "-1" variant depends on the side. A local device gets it when locked or when it has
        // a connection, a device of another computer when it is offline.
        EXPECT_EQ(device->image(), QLatin1String(c.image));
        EXPECT_EQ(device->hasError(), c.error != nullptr);
        EXPECT_EQ(device->noError(), c.error == nullptr);
    }
}

TEST_F(DeviceDisplayTest, StatusFollowsTheCurrentConnectionsTexts)
{
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online", "devices": [{"id_device": "d",
        "usb_info": {}, "status": "shared", "connect_info": {"id_connection": "12", "status": "sharing"}}]})"));
    // This device is taken from the model and not from deviceOf(), because the event for
    // connection 13 below finds it by computer and device id.
    const DevicePtr device = model.findNodeWithId(QStringLiteral("2"))->deviceWithId(QStringLiteral("d"));
    const ConnectionPtr twelve = device->connection();
    KeyCounter counter(*device);
    Device::updateConnectionFromConnectionStatus(model, JsonObjectFromText(R"({"id_connection": "12", "status": "disconnecting"})"));
    // The event changed the connection, yet the device has to announce its own status, and just
    // once, since its text is derived from the connection.
    EXPECT_EQ(counter.count(ModelKey::status), 1);
    EXPECT_EQ(device->status(), QStringLiteral("device-status-disconnecting"));

    // After the device moved on to connection 13, connection 12 no longer speaks for it.
    Device::updateConnectionFromConnectionStatus(
        model, JsonObjectFromText(R"({"id_connection": "13", "id_comp": "2", "id_device": "d", "status": "connecting"})"));
    // The change of connection may have announced the status itself; the reset leaves only what
    // the next update causes.
    counter.reset();
    // The connection is updated directly, without going through the device. It must take the new
    // status, while the device, which now has connection 13, stays silent.
    Connection::updateConnectionFromConnectionStatus(&model, twelve, JsonObjectFromText(R"({"id_connection": "12", "status": "sharing"})"));
    EXPECT_EQ(counter.count(ModelKey::status), 0);
    EXPECT_EQ(twelve->status(), QStringLiteral("sharing"));
}

TEST_F(DeviceDisplayTest, DescriptionFallsBackToTheClassText)
{
    // An empty description counts as none, so both it and a missing one give way to the class text
    // "Storage".
    EXPECT_EQ(deviceOf("own", R"({"description": "backup"})")->descriptionText(), QStringLiteral("backup"));
    EXPECT_EQ(deviceOf("own", R"({"description": ""})")->descriptionText(), QStringLiteral("Storage"));
    EXPECT_EQ(deviceOf("local", R"({})")->descriptionText(), QStringLiteral("Storage"));

    // Without a class text: a blank keeps another computer's row line; the local one stays empty
    // so that its field shows the placeholder.
    Device plainRemote(QStringLiteral("p"), node("own").get());
    // A plain Device has no USB class and so no class text, which makes the last fallback visible.
    plainRemote.updateFromJson(JsonObjectFromText(R"({"description": ""})"));
    EXPECT_EQ(plainRemote.descriptionText(), QStringLiteral(" "));
    Device plainLocal(QStringLiteral("p"), node("local").get());
    plainLocal.updateFromJson(JsonObjectFromText(R"({})"));
    EXPECT_TRUE(plainLocal.descriptionText().isEmpty());
    // No class also means no icon name, rather than the "other" that a USB device without a class
    // gets.
    EXPECT_EQ(plainRemote.image(), QString());

    // The class decides the icon and the text, and both are announced when it changes.
    const auto device = deviceOf("own", R"({})");
    // The device already has class 8 at this point, so the counter sees only the change to 224.
    KeyCounter counter(*device);
    device->updateFromJson(JsonObjectFromText(R"({"usb_info": {"class": 224, "sub_class": 1, "protocol": 1}})"));
    EXPECT_EQ(device->image(), QStringLiteral("bluetooth"));
    EXPECT_EQ(device->descriptionText(), QStringLiteral("Wireless adapter"));
    // Lower bounds: announcing a key more often than needed is allowed, missing the change is not.
    EXPECT_GE(counter.count(ModelKey::image), 1);
    EXPECT_GE(counter.count(ModelKey::descriptionText), 2);
}

// The invites button appears for the local device that is online and unlocked, the accept button
// for an invite still in status "created". The main button is off for a local device that is
// offline, but on for an own one that is. For an accepted invite it depends on the connection: in
// use by computer "1", this one, it is on; in use by "40" or "3" it is off. An offline device with
// a "done" connection keeps it on, without one it is off.
TEST_F(DeviceDisplayTest, ButtonsShownAndEnabled)
{
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "40", "status": "online"})")); // a computer without a name
    struct Case
    {
        const char* computer;
        const char* record;
        bool invites;
        bool accept;
        // The expected state before updateEnabled(false), which has to turn the button off
        // whatever this says.
        bool enabled;
    } const cases[] = {
        {"local", R"({"status": "online", "locked": false})", true, false, true},
        {"local", R"({"status": "online", "locked": true})", false, false, true},
        {"local", R"({"status": "offline", "locked": false})", false, false, false},
        {"own", R"({"status": "offline"})", false, false, true},
        {"shared", R"({"status": "online", "invites": [{"id_invite": "7", "status": "created"}]})", false, true, true},
        {"shared", R"({"status": "offline", "connect_info": {"status": "done"}, "invites": [{"id_invite": "7", "status": "accepted"}]})",
         false, false, true},
        {"shared", R"({"status": "offline", "invites": [{"id_invite": "7", "status": "accepted"}]})", false, false, false},
        {"shared", R"({"status": "shared", "connect_info": {"id_connection": "5", "id_comp_client": "1"}, "invites": [{"id_invite": "7", "status": "accepted"}]})",
         false, false, true},
        {"shared", R"({"status": "shared", "connect_info": {"id_connection": "5", "id_comp_client": "40"}, "invites": [{"id_invite": "7", "status": "accepted"}]})",
         false, false, false},
        {"shared", R"({"status": "shared", "connect_info": {"id_connection": "5", "id_comp_client": "3"}, "invites": [{"id_invite": "7", "status": "accepted"}]})",
         false, false, false},
    };
    // Computer "3" must be known by the model to be a client with a host.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x",
                                      "devices": [{"id_device": "x", "usb_info": {}, "status": "online"}]})"));
    // Several records reuse connection "5", each giving its client id anew, so the result must
    // follow the latest record and not the client of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.computer) + " " + c.record);
        const auto device = deviceOf(c.computer, c.record);
        EXPECT_EQ(device->showInvitesButton(), c.invites);
        EXPECT_EQ(device->showAcceptButton(), c.accept);
        EXPECT_EQ(device->isButtonEnabled(), c.enabled);
        device->updateEnabled(false);
        EXPECT_FALSE(device->isButtonEnabled());
    }
}

TEST_F(DeviceDisplayTest, MenuValidation)
{
    // Each item as "key" when enabled, with "*" when checked; a checked item that is disabled
    // in parentheses. EditDescription and ShowInvites are the page's to decide.
    const auto shown = [](const Device& device, const QList<DeviceMenuItem>& items) {
        // Items that are neither enabled nor checked are left out. The expected string is
        // therefore complete: an item that is wrongly enabled shows up in it as an extra word.
        QStringList parts;
        for (const DeviceMenuItem& item : items) {
            // A tag of 0 in the item list means that the item has none, so it is passed on as an
            // empty optional. The compression tags start at 1 and don't clash with it.
            const MenuItemValidation v = device.validateMenuItem(item.action, item.tag ? MenuItemTag(item.tag) : std::nullopt);
            // The check mark is optional, and an unset one is shown here like an unchecked one.
            const QString name = item.key + (v.checked.value_or(false) ? QStringLiteral("*") : QString());
            if (v.enabled)
                parts.append(name);
            else if (v.checked.value_or(false))
                parts.append(QLatin1Char('(') + name + QLatin1Char(')'));
        }
        return parts.join(QLatin1Char(' ')).toStdString();
    };
    struct Case
    {
        const char* computer;
        const char* record;
        // Joined with spaces in the order of the menu; empty when nothing is enabled or checked.
        // With an own device used by computer "40" disconnecting stays possible, but the
        // compression can't be changed: its current value appears in parentheses as checked and
        // disabled. With the client "1" the same items are enabled.
        const char* items;
    } const cases[] = {
        {"local", R"({"status": "online", "locked": false})", "LocalDevice_Lock"},
        {"local", R"({"status": "online", "locked": true})", "LocalDevice_Unlock"},
        {"local", R"({"status": "offline", "locked": false})", ""},
        {"local", R"({"status": "shared", "locked": false,
                      "connect_info": {"id_connection": "5", "compress": "zlib", "id_comp_client": "2"}})",
         "LocalDevice_Disconnect LocalDevice_Compression_BestSpeed LocalDevice_Compression_BestSize* "
         "LocalDevice_Compression_None"},
        {"own", R"({"status": "online"})", "RemoteDevice_Connect"},
        {"own", R"({"status": "shared", "connect_info": {"id_connection": "5", "compress": "lz4", "id_comp_client": "1"}})",
         "RemoteDevice_Disconnect RemoteDevice_Compression_BestSpeed* RemoteDevice_Compression_BestSize "
         "RemoteDevice_Compression_None"},
        {"own", R"({"status": "shared", "connect_info": {"id_connection": "5", "compress": "no", "id_comp_client": "40"}})",
         "RemoteDevice_Disconnect (RemoteDevice_Compression_None*)"},
        {"own", R"({"status": "offline", "connect_info": {"status": "done"}})", "RemoteDevice_Forget"},
        {"shared", R"({"status": "online", "invites": [{"id_invite": "7", "status": "created"}]})",
         "RemoteDevice_AcceptInvite RemoteDevice_DeclineInvite"},
        {"shared", R"({"status": "online", "invites": [{"id_invite": "7", "status": "accepted"}]})",
         "RemoteDevice_Connect RemoteDevice_DeclineInvite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.computer) + " " + c.record);
        const auto device = deviceOf(c.computer, c.record);
        // The two sides have separate menus, and the wrong list would give keys with the other
        // prefix.
        const bool local = QLatin1String(c.computer) == QLatin1String("local");
        EXPECT_EQ(shown(*device, local ? localDeviceMenuItems() : remoteDeviceMenuItems()), c.items);
        // A busy device enables nothing and leaves the check marks alone.
        device->updateEnabled(false);
        // Both lists are tried on each device, whichever side it is on. A default
        // MenuItemValidation is disabled with no check mark value at all, which differs from an
        // explicit "unchecked" that would clear the mark.
        for (const DeviceMenuItem& item : localDeviceMenuItems() + remoteDeviceMenuItems())
            EXPECT_EQ(device->validateMenuItem(item.action, item.tag), MenuItemValidation{}) << item.key.toStdString();
    }
}

// Collects the icon names that the class table can produce and makes sure that each has a file
// that loads. A name added to the table without its image, or without the "-1" variant, fails here
// and not as a blank row on the page.
TEST_F(DeviceDisplayTest, EveryImageNameHasAnImage)
{
    QSet<QString> names{QStringLiteral("green_indicator"), QStringLiteral("yellow_indicator"),
                        QStringLiteral("offline_indicator")};
    // Goes through 256 * 4 * 9 = 9216 combinations; the set reduces them to the different names. A
    // name that needs a sub-class other than 0, 1, 2 or 4, or a protocol above 8, would not be
    // met, so the ranges have to grow with the table.
    for (int usbClass = 0; usbClass < 256; ++usbClass) {
        for (int subClass : {0, 1, 2, 4}) {
            for (int protocol = 0; protocol <= 8; ++protocol) {
                UsbDevice device(QStringLiteral("u"), nullptr);
                device.updateFromJson(QJsonObject{
                    {"usb_info", QJsonObject{{"class", usbClass}, {"sub_class", subClass}, {"protocol", protocol}}}});
                names.insert(device.imageName());
                // The variant is added for each name, as the state of a device and not its class
                // decides whether it is used.
                names.insert(device.imageName() + QStringLiteral("-1"));
            }
        }
    }
    // Three indicators and 16 class icons in two variants make 35. The exact number catches a lost
    // or misspelt name, which the file checks below would not notice, and has to be adjusted when
    // the table gains an icon.
    EXPECT_EQ(names.size(), 3 + 2 * 16);
    for (const QString& name : names) {
        // The file, its SVG content and the loading function are checked one after the other, so a
        // failure tells whether the file is absent, damaged or not found by modelImage().
        const QString path = modelImagePath(name);
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(QSvgRenderer(path).isValid()) << path.toStdString();
        EXPECT_FALSE(modelImage(name).isNull());
    }
    // An unknown name gives a null image and not a substitute, which is what makes the isNull()
    // check in the loop meaningful.
    EXPECT_TRUE(modelImage(QStringLiteral("no-such-image")).isNull());
}
