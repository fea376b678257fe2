/*
 * Builds the context menus of the devices page and decides which of their items are enabled. What
 * an item does, its tag and the object it acts on are stored on the QAction itself, so a handler
 * needs only the action to read them back. A menu is built first, then given its object with
 * setRepresentedObject, and validateDevicesPageMenuItem judges the action read from an item.
 */
#include "pages/CVDevicesMenus.h"

#include "text/Localizer.h"
#include "model/Compression.h"
#include "model/Device.h"
#include "model/Node.h"

#include <QMenu>
#include <QPointer>

namespace {

const char* const kActionKindProperty = "devicesPageActionKind";
const char* const kDeviceActionProperty = "devicesPageDeviceAction";
const char* const kRepresentedObjectProperty = "representedObject";

void setMenuAction(QAction* item, const DevicesPageMenuAction& action, int tag)
{
    item->setProperty(kActionKindProperty, int(action.kind));
    item->setProperty(kDeviceActionProperty, int(action.deviceAction));
    item->setData(tag);
}

} // namespace

QMenu* makeDeviceMenu(const QList<DeviceMenuItem>& items, const QString& name, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QMenu* compression = nullptr;
    for (const DeviceMenuItem& item : items) {
        // The working title is what follows the last underscore of the key: "a_b" gives "b", and a
        // key without one is used whole.
        const QString title = item.key.section(QLatin1Char('_'), -1);
        QAction* action = nullptr;
        if (item.action == DeviceMenuAction::ChangeCompression) {
            // The submenu is made at the first compression item and so stands at that item's
            // place; a table without such items gives no submenu.
            if (!compression) {
                compression = menu->addMenu(QStringLiteral("Compression"));
                setMenuAction(compression->menuAction(), {}, kCompressionSubmenuTag);
            }
            action = compression->addAction(title);
            action->setCheckable(true);
        } else {
            action = menu->addAction(title);
        }
        setMenuAction(action, {DevicesPageMenuAction::Kind::Device, item.action}, item.tag);
    }
    // Comes after the loop, when the items and the submenu are all in the menu.
    Localizer::localizeMenu(menu, name, QStringLiteral("MainMenu"));
    return menu;
}

QMenu* makeNodeMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Computer"), parent);
    QAction* rename = menu->addAction(Localizer::localizedStringForKey(QStringLiteral("devices-rename-node")));
    // The device action is only a filler here: validation settles a rename by its kind and does
    // not read it.
    setMenuAction(rename, {DevicesPageMenuAction::Kind::RenameNode, DeviceMenuAction::LockDevice}, 0);
    return menu;
}

void markCompression(QMenu* menu, const Compression* compression)
{
    if (!compression)
        return;
    for (QAction* item : menu->actions()) {
        if (menuTagOf(item) != kCompressionSubmenuTag || !item->menu())
            continue;
        // Comparing each choice also clears the mark left from the device shown before.
        for (QAction* choice : item->menu()->actions())
            choice->setChecked(menuTagOf(choice) == compression->tag());
    }
}

DevicesPageMenuAction menuActionOf(const QAction* item)
{
    if (!item)
        return {};
    // An item that never got these properties reads as 0, which is Kind::None.
    return {DevicesPageMenuAction::Kind(item->property(kActionKindProperty).toInt()),
            DeviceMenuAction(item->property(kDeviceActionProperty).toInt())};
}

int menuTagOf(const QAction* item)
{
    return item ? item->data().toInt() : 0;
}

void setRepresentedObject(QObject* object, QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        if (item->isSeparator())
            continue;
        // The guarded pointer turns null when the object is destroyed, so a menu left open does
        // not hand out a dangling one.
        item->setProperty(kRepresentedObjectProperty, QVariant::fromValue(QPointer<QObject>(object)));
        if (item->menu())
            setRepresentedObject(object, item->menu());
    }
}

QObject* representedObject(const QAction* item)
{
    return item ? item->property(kRepresentedObjectProperty).value<QPointer<QObject>>().data() : nullptr;
}

MenuItemValidation validateDevicesPageMenuItem(bool pageActive, const Device* device, const DevicesPageMenuAction& action, int tag)
{
    if (!pageActive)
        return {false, std::nullopt};
    switch (action.kind) {
    case DevicesPageMenuAction::Kind::RenameNode:
        return {true, std::nullopt};
    case DevicesPageMenuAction::Kind::None:
        return {true, std::nullopt};
    case DevicesPageMenuAction::Kind::Device:
        break;
    }
    // Stands before the test for a missing device and so checks the device, and its computer, for
    // null itself.
    if (action.deviceAction == DeviceMenuAction::EditDescription || action.deviceAction == DeviceMenuAction::ShowInvites)
        return {device && device->node() && device->node()->local(), std::nullopt};
    if (!device)
        return {false, std::nullopt};
    return device->validateMenuItem(action.deviceAction, tag);
}
