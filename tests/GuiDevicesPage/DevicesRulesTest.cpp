// The devices list's display rules: row heights, banner order and styles, the invites button's
// image, the buttons' layout and the enabling of the page's menu items.

#include "text/IsolatedText.h"
#include "JsonObjectFromText.h"
#include "text/PlainToolTip.h"
#include "model/Device.h"
#include "model/JsonValues.h"
#include "model/Model.h"
#include "model/Node.h"
#include "model/UsbDevice.h"
#include "pages/CVDevicesMenus.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesRules.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Gives each test a fresh, logged-in model with two computers: "1" is local and has device "a",
// "2" is not marked local and has "b" and "c". The tests rely on this order and on these ids.
class DevicesPageRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.logIn();
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true,
            "devices": [{"id_device": "a", "usb_info": {"class": 8}, "status": "online"}]})"));
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online",
            "devices": [{"id_device": "b", "usb_info": {"class": 8}, "status": "online"},
                        {"id_device": "c", "usb_info": {"class": 8}, "status": "online"}]})"));
    }
    NodePtr node(const char* id) const { return model.findNodeWithId(QString::fromLatin1(id)); }
    // Both ids have to exist at the time of the call, because the node is dereferenced unchecked.
    // The pointer is borrowed: the model's objects keep the device alive, so fetch it again after
    // an update that may drop the device.
    Device* device(const char* nodeId, const char* id) const { return node(nodeId)->deviceWithId(QString::fromLatin1(id)).get(); }

    Model model;
};

} // namespace

// Just one of the two arguments is set in each call, and that decides the kind of row. An error
// adds 30 to a device's 60, and closing the error takes them away again.
TEST_F(DevicesPageRules, RowHeightsFollowKindAndError)
{
    Device* local = device("1", "a");
    EXPECT_EQ(devicesRowHeight(node("1").get(), nullptr), 28);
    EXPECT_EQ(devicesRowHeight(nullptr, local), 60);
    local->setError(QStringLiteral("It failed"));
    EXPECT_EQ(devicesRowHeight(nullptr, local), 90);
    local->closeError();
    EXPECT_EQ(devicesRowHeight(nullptr, local), 60);
}

// Keys are compared character by character, not as numbers and not by the rules of a language:
// "10" comes before "2" because '1' is less than '2', and "B" before "b" because capitals have the
// lower codes.
TEST(DevicesPageBanners, AppliedInPlainStringOrder)
{
    EXPECT_EQ(bannerIdsInOrder(JsonObjectFromText(R"({"2": {}, "10": {}, "1": {}, "b": {}, "B": {}})")),
              (QStringList{"1", "10", "2", "B", "b"}));
}

// 0, 1 and 2 have styles of their own, and the other numbers tried, 7 and -1, give red. A missing
// severity counts as 0 and so gives yellow, and a number sent as a string is read as that number.
TEST(DevicesPageBanners, SeverityGivesTheBarStyle)
{
    const struct
    {
        const char* banner;
        CVNotificationType type;
    } cases[] = {
        {R"({"severity": 0})", CVNotificationType::Yellow}, {R"({"severity": 1})", CVNotificationType::Blue},
        {R"({"severity": 2})", CVNotificationType::Green},  {R"({"severity": 7})", CVNotificationType::Red},
        {R"({})", CVNotificationType::Yellow},              {R"({"severity": "2"})", CVNotificationType::Green},
        {R"({"severity": -1})", CVNotificationType::Red},
    };
    for (const auto& each : cases)
        EXPECT_EQ(bannerType(JsonObjectFromText(each.banner)), each.type) << each.banner;
}

// A string counts by how it begins and not as a whole word: " T", "Yes, until May" and "2.5" are
// true, while "no" and "0" are false. A missing member, null and an array are false too, so a
// banner has to say that it is valid.
TEST(DevicesPageBanners, ValidReadsAsBoolean)
{
    const struct
    {
        const char* banner;
        bool valid;
    } cases[] = {
        {R"({"valid": true})", true},   {R"({"valid": "true"})", true}, {R"({"valid": "TRUE"})", true},
        {R"({"valid": 1})", true},      {R"({"valid": false})", false}, {R"({"valid": "false"})", false},
        {R"({"valid": "0"})", false},   {R"({})", false},               {R"({"valid": null})", false},
        {R"({"valid": " T"})", true},   {R"({"valid": "Yes, until May"})", true},
        {R"({"valid": "2.5"})", true},  {R"({"valid": "no"})", false},  {R"({"valid": []})", false},
    };
    for (const auto& each : cases) {
        const QJsonObject banner = JsonObjectFromText(each.banner);
        EXPECT_EQ(bannerIsValid(banner), each.valid) << each.banner;
        // The same reading as every other flag of the service's records.
        EXPECT_EQ(bannerIsValid(banner), jsonBool(banner.value(QStringLiteral("valid")))) << each.banner;
    }
}

// Invites decide first, then the active state, and hovering matters only when neither holds:
// {true, false, true} gives the same image as {true, false, false}. With all three false there is
// no image at all.
TEST(DevicesPageRows, InvitesButtonImageTable)
{
    const struct
    {
        bool invites, active, hovered;
        const char* image;
    } cases[] = {
        {true, true, false, "btn-link-hover-black"}, {true, true, true, "btn-link-hover-black"},
        {true, false, false, "btn-link-hover"},      {true, false, true, "btn-link-hover"},
        {false, true, false, "btn-link-border"},     {false, true, true, "btn-link-border"},
        {false, false, true, "btn-link"},            {false, false, false, nullptr},
    };
    for (const auto& each : cases)
        EXPECT_EQ(invitesButtonImageName(each.invites, each.active, each.hovered), QString::fromLatin1(each.image))
            << each.invites << each.active << each.hovered;
    // The loop cannot show this, because Qt treats a null and an empty QString as equal. Only
    // isNull() tells that no name was given.
    EXPECT_TRUE(invitesButtonImageName(false, false, false).isNull());
    EXPECT_EQ(closeErrorImageName(true), QStringLiteral("Red_hover_cross"));
    EXPECT_EQ(closeErrorImageName(false), QStringLiteral("Path 14"));
}

TEST(DevicesPageRows, NodeRowColours)
{
    EXPECT_EQ(nodeRowColors(true).background, 0xACACACu);
    EXPECT_EQ(nodeRowColors(true).text, 0xFFFFFFu);
    EXPECT_EQ(nodeRowColors(false).background, 0xDCDCDCu);
    EXPECT_EQ(nodeRowColors(false).text, 0x353535u);
}

// Buttons are laid out from the right. With an edge of 500 the last one ends at 480, so the 80
// wide button starts at 400, the 90 wide one at 298 and the 24 wide one at 262, with 12 between
// neighbours. The description may then reach to 250.
TEST(DevicesPageRows, ButtonsFollowTheDescriptionTwelveApartAndEndTwentyBeforeTheEdge)
{
    EXPECT_EQ(deviceRowButtons(true, true), (QList<DeviceRowButton>{DeviceRowButton::Invites, DeviceRowButton::Main, DeviceRowButton::Accept}));
    EXPECT_EQ(deviceRowButtons(false, false), QList<DeviceRowButton>{DeviceRowButton::Main});

    const QRect description(64, 8, 600, 22); // centre y 18
    const DeviceRowButtonFrames three = layoutDeviceRowButtons(description, 500, {{24, 24}, {90, 24}, {80, 24}});
    ASSERT_EQ(three.frames.size(), 3);
    // QRect::right() is the last pixel inside the rectangle, left + width - 1, so the + 1 gives
    // the edge just past it.
    EXPECT_EQ(three.frames[2].right() + 1, 480);
    EXPECT_EQ(three.buttonsRight, 480);
    EXPECT_EQ(three.frames[1].right() + 1 + 12, three.frames[2].left());
    EXPECT_EQ(three.frames[0].right() + 1 + 12, three.frames[1].left());
    EXPECT_EQ(three.descriptionRight + 12, three.frames[0].left());
    // Comparing doubled centres avoids halves. The description gives 2 * 8 + 22 = 38, so a button
    // 24 high needs its top at 7.
    for (const QRect& frame : three.frames)
        EXPECT_EQ(2 * frame.top() + frame.height(), 2 * description.top() + description.height());

    const DeviceRowButtonFrames one = layoutDeviceRowButtons(description, 500, {{90, 24}});
    ASSERT_EQ(one.frames.size(), 1);
    // The same sum for one button: 480 - 90 = 390 on the left, and 390 - 12 = 378 for the
    // description's end.
    EXPECT_EQ(one.frames[0], QRect(390, 7, 90, 24));
    EXPECT_EQ(one.descriptionRight, 378);
}

// An inactive page disables each item tried, whatever the device. On an active page, rename and
// submenu items need no device, while device items are disabled without one.
TEST_F(DevicesPageRules, MenuItemValidationPerItem)
{
    using Kind = DevicesPageMenuAction::Kind;
    Device* local = device("1", "a");
    Device* remote = device("2", "b");
    // For the kinds RenameNode and None the second member only fills the place. Rename is enabled
    // with no device at all, where a real LockDevice item is not.
    const DevicesPageMenuAction rename{Kind::RenameNode, DeviceMenuAction::LockDevice};
    const DevicesPageMenuAction submenu{Kind::None, DeviceMenuAction::LockDevice};
    const DevicesPageMenuAction edit{Kind::Device, DeviceMenuAction::EditDescription};
    const DevicesPageMenuAction invites{Kind::Device, DeviceMenuAction::ShowInvites};
    const DevicesPageMenuAction lock{Kind::Device, DeviceMenuAction::LockDevice};
    const DevicesPageMenuAction connect{Kind::Device, DeviceMenuAction::ConnectDevice};
    // Two rows take their expected value from the device's own validateMenuItem, so they check
    // that the page passes the question on and not what the answer is. Editing the description and
    // showing invites are enabled for the local device and disabled for the remote one.
    const struct
    {
        bool active;
        Device* device;
        DevicesPageMenuAction action;
        bool enabled;
    } cases[] = {
        {false, local, rename, false}, {false, local, lock, false},  {false, remote, connect, false},
        {true, nullptr, rename, true}, {true, nullptr, submenu, true}, {true, local, edit, true},
        {true, local, invites, true},  {true, remote, edit, false},  {true, remote, invites, false},
        {true, nullptr, edit, false},  {true, nullptr, lock, false}, {true, local, lock, local->validateMenuItem(DeviceMenuAction::LockDevice, 0).enabled},
        {true, remote, connect, remote->validateMenuItem(DeviceMenuAction::ConnectDevice, 0).enabled},
        {true, remote, lock, false},
    };
    int row = 0;
    for (const auto& each : cases)
        EXPECT_EQ(validateDevicesPageMenuItem(each.active, each.device, each.action, 0).enabled, each.enabled) << "row " << row++;
    // The device's own answer is used: an online device of another computer can be connected.
    EXPECT_TRUE(validateDevicesPageMenuItem(true, remote, connect, 0).enabled);
}

// Parts are joined with a full stop and a blank for screen readers, and with line breaks in the
// tooltip. A part that is empty or only blanks is left out together with its separator, so three
// such parts give an empty text.
TEST(DevicesPageRows, RowTextsForScreenReadersAndTooltipsLeaveOutEmptyParts)
{
    EXPECT_EQ(deviceRowAccessibleDescription("Connected in 1 KB, out 2 KB", "", {"Disconnect"}),
              "Connected in 1 KB, out 2 KB. Disconnect");
    EXPECT_EQ(deviceRowAccessibleDescription("Available", "It failed", {"Connect", "Accept"}), "Available. It failed. Connect. Accept");
    EXPECT_EQ(deviceRowAccessibleDescription("", " ", {""}), "");
    // The description is another's choice: isolated, and the whole tooltip plain text.
    EXPECT_EQ(deviceRowToolTip("Printer", "Connected in 1 KB, out 2 KB", ""),
              plainToolTip(isolatedText("Printer") + "\nConnected in 1 KB, out 2 KB"));
    EXPECT_EQ(deviceRowToolTip("Printer", "Available", "It failed"), plainToolTip(isolatedText("Printer") + "\nAvailable\nIt failed"));
    // A blank description is dropped before it is isolated; otherwise the tooltip would begin with
    // an empty isolate and a line break.
    EXPECT_EQ(deviceRowToolTip(" ", "Available", ""), plainToolTip("Available"));
}

// The error is set after setNodes, and the row's texts have to include it although nothing asks
// the model to reload.
TEST_F(DevicesPageRules, RowsGiveTheirTextsThroughTheAccessibleAndTooltipRoles)
{
    CVDevicesModel items;
    items.setNodes(model.nodes());
    Device* remote = device("2", "b");
    remote->setError(QStringLiteral("It failed"));
    const QModelIndex row = items.indexOfDevice(remote);
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), remote->descriptionText());
    // Without this, two empty texts would satisfy the comparison above.
    EXPECT_FALSE(remote->descriptionText().isEmpty());
    EXPECT_EQ(row.data(Qt::AccessibleDescriptionRole).toString(),
              deviceRowAccessibleDescription(remote->status(), "It failed", {remote->buttonTitle()}));
    EXPECT_TRUE(row.data(Qt::AccessibleDescriptionRole).toString().contains(remote->buttonTitle()));
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), deviceRowToolTip(remote->descriptionText(), remote->status(), "It failed"));

    const QModelIndex computer = items.indexOfNode(node("2").get());
    EXPECT_EQ(computer.data(Qt::AccessibleTextRole).toString(), "desk");
    EXPECT_EQ(computer.data(Qt::AccessibleDescriptionRole).toString(), node("2")->status());
}

// Follows one list through a changed device, an unchanged reload, a shortened list and a computer
// that leaves. Rows are changed one at a time and the model is not reset, which would cost a view
// its selection and its expanded rows.
TEST_F(DevicesPageRules, ItemModelChangesOnlyTheRowsThatChanged)
{
    CVDevicesModel items;
    items.setNodes(model.nodes());
    ASSERT_EQ(items.rowCount(), 2);
    // A plain index is not adjusted when rows move. It can be kept here because computer "2" stays
    // in row 1 until the last setNodes call, after which it is not used again.
    const QModelIndex desk = items.indexOfNode(node("2").get());
    EXPECT_EQ(items.rowCount(desk), 2);
    EXPECT_EQ(items.deviceAt(items.index(1, 0, desk)), device("2", "c"));
    EXPECT_EQ(items.parent(items.indexOfDevice(device("2", "c"))), desk);

    // The spies are made after the first setNodes, so the rows inserted while the list was filled
    // are not counted.
    QSignalSpy inserted(&items, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&items, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&items, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);
    // Device "b" goes, "d" comes: one row out, one row in, then the computer's row and the range
    // of its device rows redrawn.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online",
        "devices": [{"id_device": "c", "usb_info": {"class": 8}, "status": "online"},
                    {"id_device": "d", "usb_info": {"class": 8}, "status": "online"}]})"));
    items.reloadNode(node("2").get());
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    // ASSERT, because the lines below read the first two entries and would go past the end of a
    // shorter list.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), desk);
    // The arguments of dataChanged are the first and the last index of the range. It runs from row
    // 0 to row 1, so "c", which moved up when "b" left, is redrawn along with the new "d".
    EXPECT_EQ(changed.at(1).at(0).toModelIndex(), items.index(0, 0, desk));
    EXPECT_EQ(changed.at(1).at(1).toModelIndex(), items.index(1, 0, desk));
    EXPECT_EQ(items.rowCount(desk), 2);
    EXPECT_EQ(items.deviceAt(items.index(1, 0, desk)), device("2", "d"));

    // The same lists again change and redraw no rows.
    inserted.clear();
    removed.clear();
    changed.clear();
    items.followNodes(model.nodes());
    // A sum of 0 means that none of the three signals came, since no count can be negative.
    EXPECT_EQ(inserted.size() + removed.size() + changed.size(), 0);
    // A device list that is not the one shown brings its computer's rows up to date.
    model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online",
        "devices": [{"id_device": "d", "usb_info": {"class": 8}, "status": "online"}]})"));
    items.followNodes(model.nodes());
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(items.rowCount(desk), 1);
    EXPECT_EQ(items.deviceAt(items.index(0, 0, desk)), device("2", "d"));
    // A computer that leaves takes its rows along.
    removed.clear();
    items.setNodes({node("2")});
    // One signal covers the computer's row. The device rows under it go with their parent and are
    // not announced separately.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_FALSE(items.indexOfNode(node("1").get()).isValid());
    EXPECT_EQ(items.indexOfNode(node("2").get()).row(), 0);
    // The model still holds computer "1", so the device itself is found; only the displayed list
    // has let it go.
    EXPECT_FALSE(items.indexOfDevice(device("1", "a")).isValid());
}

// Swapping two computers has to be announced as a move. Qt carries persistent indexes along with
// moved rows, whereas a removal and an insertion would lose the selection and the expanded state.
TEST_F(DevicesPageRules, ItemModelMovesRowsThatChangedPlace)
{
    CVDevicesModel items;
    items.setNodes(model.nodes());
    QSignalSpy moved(&items, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(&items, &QAbstractItemModel::rowsInserted);
    items.setNodes({node("2"), node("1")});
    // One move is enough to swap two rows, because the other row shifts by itself.
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(items.nodeAt(items.index(0, 0)), node("2").get());
    EXPECT_EQ(items.indexOfNode(node("1").get()).row(), 1);
}
