/*
 * Fills a menu bar with the program's six menus and ties each item to its action. Application,
 * file and help commands go mostly to AppDelegate, edit commands to whatever has the focus, and
 * window commands to the active window, both looked up at the moment of the click. The View
 * switches are bound in both directions to the user defaults, which hold the actual state.
 */
#include "MainMenu.h"

#include "AppDelegate.h"
#include "settings/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

// The menu owns the returned action. An item added without a shortcut gets an empty key sequence,
// which means no key.
QAction* AddItem(QMenu* menu, const char* title, const char* name, const QKeySequence& shortcut = {})
{
    QAction* item = menu->addAction(QLatin1String(title));
    item->setObjectName(QLatin1String(name));
    item->setShortcut(shortcut);
    return item;
}

// The edit commands go to the widget with the keyboard focus, or the nearest of its parents
// that has the command (a text field, the About window's copy).
void SendToFocus(const char* command)
{
    // indexOfMethod wants the full signature, such as "copy()", while invokeMethod below takes the
    // bare name. Only slots and invokable methods are found this way, so a plain C++ method would
    // be passed over.
    const QByteArray signature = QByteArray(command) + "()";
    // With the focus in a text field, "copy" is found on the field itself; from a label inside a
    // window the search climbs to the window. When nothing has the focus or no parent knows the
    // command, nothing happens.
    for (QObject* target = QApplication::focusWidget(); target; target = target->parent()) {
        if (target->metaObject()->indexOfMethod(signature.constData()) >= 0) {
            QMetaObject::invokeMethod(target, command);
            return;
        }
    }
}

// Deletion is sent as a key press instead of a named command, so the focused widget applies its
// own Delete handling, such as removing the selection or the character after the cursor. sendEvent
// delivers before it returns, which is why the event may live on the stack.
void SendDeleteKey()
{
    if (QWidget* focused = QApplication::focusWidget()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(focused, &press);
    }
}

void AddApplicationMenu(QMenuBar* menuBar, AppDelegate& delegate)
{
    // "Apple" stands for the application's name in the menu keys.
    QMenu* menu = menuBar->addMenu(QStringLiteral("Apple"));
    QObject::connect(AddItem(menu, "About", "about"), &QAction::triggered, &delegate, &AppDelegate::about);
    menu->addSeparator();
    QAction* preferences = AddItem(menu, "Preferences", "showPreferences", QKeySequence(QStringLiteral("Ctrl+,")));
    QObject::connect(preferences, &QAction::triggered, &delegate, &AppDelegate::showPreferences);
    menu->addSeparator();
    QObject::connect(AddItem(menu, "Uninstall", "uninstall"), &QAction::triggered, &delegate, &AppDelegate::uninstall);
    menu->addSeparator();
    // Ctrl+Q by name: the standard Quit key is none where the platform follows Windows' scheme.
    QAction* quit = AddItem(menu, "Quit", "terminate", QKeySequence(QStringLiteral("Ctrl+Q")));
    // Queued, so that quitting starts from the event loop after the menu's own handling of the
    // click has finished.
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // These two keys work from every window of the program, Preferences and About included.
    for (QAction* item : {preferences, quit})
        item->setShortcutContext(Qt::ApplicationShortcut);
}

void AddFileMenu(QMenuBar* menuBar, AppDelegate& delegate)
{
    QMenu* menu = menuBar->addMenu(QStringLiteral("File"));
    QObject::connect(AddItem(menu, "Account", "openAccount"), &QAction::triggered, &delegate, &AppDelegate::openAccount);
    QObject::connect(AddItem(menu, "LogOut", "logOut"), &QAction::triggered, &delegate, &AppDelegate::logOut);
    menu->addSeparator();
    QObject::connect(AddItem(menu, "SaveLogs", "saveLogs"), &QAction::triggered, &delegate, &AppDelegate::saveLogs);
    menu->addSeparator();
    // The window is looked up when the item is triggered, so this closes whichever of the
    // program's windows is active then, and does nothing if none is.
    QObject::connect(AddItem(menu, "Close", "performClose", QKeySequence::Close), &QAction::triggered, [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });
}

void AddEditMenu(QMenuBar* menuBar)
{
    QMenu* menu = menuBar->addMenu(QStringLiteral("Edit"));
    // A row without a title stands for a separator. The command serves twice, as the item's object
    // name and as the slot that SendToFocus looks for, so renaming one changes the other.
    const struct
    {
        const char* title;
        const char* command;
        QKeySequence::StandardKey key;
    } items[] = {
        {"Undo", "undo", QKeySequence::Undo}, {"Redo", "redo", QKeySequence::Redo}, {nullptr, nullptr, {}},
        {"Cut", "cut", QKeySequence::Cut},    {"Copy", "copy", QKeySequence::Copy}, {"Paste", "paste", QKeySequence::Paste},
    };
    for (const auto& item : items) {
        if (!item.title) {
            menu->addSeparator();
            continue;
        }
        // Copies the pointer for the lambda, which outlives the local table; the string literal it
        // points to lasts as long as the program.
        const char* command = item.command;
        QObject::connect(AddItem(menu, item.title, command, item.key), &QAction::triggered, [command] { SendToFocus(command); });
    }
    // Carries no shortcut, so the real Delete key still goes straight to the focused widget.
    QObject::connect(AddItem(menu, "Delete", "delete"), &QAction::triggered, [] { SendDeleteKey(); });
    QObject::connect(AddItem(menu, "SelectAll", "selectAll", QKeySequence::SelectAll), &QAction::triggered,
                     [] { SendToFocus("selectAll"); });
}

void AddViewMenu(QMenuBar* menuBar, AppDelegate& delegate, UserDefaults& defaults)
{
    QMenu* menu = menuBar->addMenu(QStringLiteral("View"));
    const struct
    {
        const char* title;
        const char* key;
    } switches[] = {
        {"ShowOfflineComputers", "showOfflineNodes"},
        {"ShowComputerIds", "showNodeId"},
        {"ShowTraffic", "showTraffic"},
    };
    // Clicking "ShowTraffic" while it is off makes Qt check the item and emit triggered(true),
    // which stores true under "showTraffic". A change made elsewhere arrives through the observer
    // and moves the check mark.
    for (const auto& entry : switches) {
        QAction* item = AddItem(menu, entry.title, entry.key);
        item->setCheckable(true);
        const QString key = QLatin1String(entry.key);
        defaults.observe(key, item, [item](const QVariant& value) { item->setChecked(value.toBool()); });
        // The triggered signal is used because setChecked does not emit it; with toggled, each
        // update from the observer would be written back to the defaults. The lambda holds
        // defaults by reference, so they must outlive this connection, which ends with the
        // delegate or the item.
        QObject::connect(item, &QAction::triggered, &delegate, [&defaults, key](bool on) { defaults.setValue(key, on); });
    }
}

void AddWindowMenu(QMenuBar* menuBar)
{
    QMenu* menu = menuBar->addMenu(QStringLiteral("Window"));
    QObject::connect(AddItem(menu, "Minimize", "performMiniaturize", QKeySequence(QStringLiteral("Ctrl+M"))),
                     &QAction::triggered, [] {
                         if (QWidget* window = QApplication::activeWindow())
                             window->showMinimized();
                     });
    QObject::connect(AddItem(menu, "Zoom", "performZoom"), &QAction::triggered, [] {
        // Works as a toggle: a maximized window returns to its normal size, any other is
        // maximized.
        if (QWidget* window = QApplication::activeWindow())
            window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
}

void AddHelpMenu(QMenuBar* menuBar, AppDelegate& delegate)
{
    QMenu* menu = menuBar->addMenu(QStringLiteral("Help"));
    QObject::connect(AddItem(menu, "CorvantiHelp", "openHelp", QKeySequence::HelpContents), &QAction::triggered,
                     &delegate, &AppDelegate::openHelp);
}

} // namespace

void BuildMainMenu(QMenuBar* menuBar, AppDelegate& delegate, UserDefaults& defaults)
{
    // The order of these calls is the order of the menus in the bar.
    AddApplicationMenu(menuBar, delegate);
    AddFileMenu(menuBar, delegate);
    AddEditMenu(menuBar);
    AddViewMenu(menuBar, delegate, defaults);
    AddWindowMenu(menuBar);
    AddHelpMenu(menuBar, delegate);
}
