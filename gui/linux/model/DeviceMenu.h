#pragma once

#include <QList>
#include <QString>

#include <optional>

// The tag of the menu item that sent an operation; absent when no menu item sent it (the row
// button). The compression items carry the compression tags 1, 2, 3.
using MenuItemTag = std::optional<int>;

// The operations a device offers to its menus, in menu order. The devices page offers the same
// operations and forwards each to the device of the menu item.
class DeviceMenuProtocol
{
public:
    virtual ~DeviceMenuProtocol() = default;

    virtual void lockDevice(MenuItemTag sender) = 0;
    virtual void unlockDevice(MenuItemTag sender) = 0;
    virtual void disconnectDevice(MenuItemTag sender) = 0;
    virtual void connectDevice(MenuItemTag sender) = 0;
    virtual void forgetDevice(MenuItemTag sender) = 0;
    virtual void changeCompression(MenuItemTag sender) = 0;
    virtual void acceptInvite(MenuItemTag sender) = 0;
    virtual void declineInvite(MenuItemTag sender) = 0;
};

// The action of a device menu item. The first eight are the device's operations above;
// EditDescription and ShowInvites act on the device's row and are validated by the page.
enum class DeviceMenuAction {
    LockDevice,
    UnlockDevice,
    DisconnectDevice,
    ConnectDevice,
    ForgetDevice,
    ChangeCompression,
    AcceptInvite,
    DeclineInvite,
    EditDescription,
    ShowInvites,
};

// What a menu item shows: whether it is enabled, and for a compression item whether it carries
// the check mark (absent: leave the mark as it is).
struct MenuItemValidation
{
    bool enabled = false;
    std::optional<bool> checked;

    bool operator==(const MenuItemValidation& other) const
    {
        return enabled == other.enabled && checked == other.checked;
    }
};

// One item of the two device menus: its key in the "MainMenu" string table, its action and its
// tag (0 for items without one).
struct DeviceMenuItem
{
    QString key;
    DeviceMenuAction action;
    int tag = 0;
};

// The items of the device menus, in order: "LocalDevice" for a device of this computer,
// "RemoteDevice" for any other. The compression items sit in a submenu whose parent has tag 12.
const QList<DeviceMenuItem>& localDeviceMenuItems();
const QList<DeviceMenuItem>& remoteDeviceMenuItems();

inline constexpr int kCompressionSubmenuTag = 12;
