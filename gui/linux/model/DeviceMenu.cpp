/*
 * Builds the item lists of the two device menus, each on its first call, and returns a reference
 * to that same list afterwards. A list starts with the menu's own operations and ends with the
 * compression items, which one helper appends with the menu's name as key prefix. The order of the
 * entries is the order in the menu.
 */
#include "model/DeviceMenu.h"

namespace {

// The compression submenu, the same in both menus: its keys below the menu's name.
void appendCompressionItems(QList<DeviceMenuItem>& items, const QString& menu)
{
    // Device::validateMenuItem compares these tags with the tag of the connection's compression to
    // place the check mark, so both sides must keep the same numbers. The menu "LocalDevice" gives
    // the key "LocalDevice_Compression_BestSpeed".
    items.append({menu + QStringLiteral("_Compression_BestSpeed"), DeviceMenuAction::ChangeCompression, 1});
    items.append({menu + QStringLiteral("_Compression_BestSize"), DeviceMenuAction::ChangeCompression, 2});
    items.append({menu + QStringLiteral("_Compression_None"), DeviceMenuAction::ChangeCompression, 3});
}

} // namespace

const QList<DeviceMenuItem>& localDeviceMenuItems()
{
    // The lambda fills the list before it becomes const, and runs once.
    static const QList<DeviceMenuItem> items = [] {
        QList<DeviceMenuItem> list{
            {QStringLiteral("LocalDevice_Lock"), DeviceMenuAction::LockDevice},
            {QStringLiteral("LocalDevice_Unlock"), DeviceMenuAction::UnlockDevice},
            {QStringLiteral("LocalDevice_Disconnect"), DeviceMenuAction::DisconnectDevice},
            {QStringLiteral("LocalDevice_EditDescription"), DeviceMenuAction::EditDescription},
            {QStringLiteral("LocalDevice_ShowInvites"), DeviceMenuAction::ShowInvites},
        };
        appendCompressionItems(list, QStringLiteral("LocalDevice"));
        return list;
    }();
    return items;
}

const QList<DeviceMenuItem>& remoteDeviceMenuItems()
{
    static const QList<DeviceMenuItem> items = [] {
        QList<DeviceMenuItem> list{
            {QStringLiteral("RemoteDevice_Connect"), DeviceMenuAction::ConnectDevice},
            {QStringLiteral("RemoteDevice_Disconnect"), DeviceMenuAction::DisconnectDevice},
            {QStringLiteral("RemoteDevice_Forget"), DeviceMenuAction::ForgetDevice},
            {QStringLiteral("RemoteDevice_AcceptInvite"), DeviceMenuAction::AcceptInvite},
            {QStringLiteral("RemoteDevice_DeclineInvite"), DeviceMenuAction::DeclineInvite},
        };
        appendCompressionItems(list, QStringLiteral("RemoteDevice"));
        return list;
    }();
    return items;
}
