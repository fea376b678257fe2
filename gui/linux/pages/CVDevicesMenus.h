#pragma once

#include "model/DeviceMenu.h"

#include <QString>

#include <optional>

class Compression;
class Device;
class QAction;
class QMenu;
class QObject;
class QWidget;

// The context menus of the devices list and the enabling of their items.

// What a menu item of the devices page does: a device operation, renaming a computer, or
// nothing (the parent item of a submenu).
struct DevicesPageMenuAction
{
    enum class Kind { None, RenameNode, Device };
    Kind kind = Kind::None;
    DeviceMenuAction deviceAction = DeviceMenuAction::LockDevice;
};

// A device menu built from its item table, titled by the "MainMenu" table under the menu's
// name ("LocalDevice", "RemoteDevice"); the compression items sit in the submenu whose item has
// tag 12.
QMenu* makeDeviceMenu(const QList<DeviceMenuItem>& items, const QString& name, QWidget* parent);
// The computer's menu: "Computer" with the rename item.
QMenu* makeNodeMenu(QWidget* parent);

// With a compression, its item in the submenu of tag 12 is checked and the others are not.
void markCompression(QMenu* menu, const Compression* compression);

DevicesPageMenuAction menuActionOf(const QAction* item);
int menuTagOf(const QAction* item);
// The row's item that the menu acts on, set on every item, recursively.
void setRepresentedObject(QObject* object, QMenu* menu);
QObject* representedObject(const QAction* item);

// The enabled state (and compression check mark) of a menu item, first matching rule: a page
// that is not shown enables nothing; rename always; editing the description and the invites
// only for a device of this computer; a submenu's item always; any other item as its device
// says, nothing without a device.
MenuItemValidation validateDevicesPageMenuItem(bool pageActive, const Device* device, const DevicesPageMenuAction& action, int tag);
