#pragma once

#include <QString>

#include <chrono>

class QAction;
class QMenu;
class QMenuBar;

// Every text the application shows, looked up by key in the string tables of the resource
// folder ("<language>.lproj/<Table>.json", one JSON object of key -> text): the current
// language first, then the development language, then the key itself. The menus are
// translated item by item with keys built from their own titles. Main thread only.
class Localizer
{
public:
    Localizer() = delete;

    static QString localizedStringForKey(const QString& key, const QString& table);
    static QString localizedStringForKey(const QString& key);
    static QString nonlocalizedStringForKey(const QString& key, const QString& table);
    static QString nonLocalizedStringForKey(const QString& key);

    // The development language's folder ("en.lproj"), loaded at first need and held for a
    // while after loading; empty when the resource folder has none (logged to the system log).
    static QString nativBundle();
    static void cleanNativBundle();
    static bool isNativBundleHeld();

    static QString okButtonTitle();
    static QString cancelButtonTitle();
    static QString yesButtonTitle();
    static QString noButtonTitle();
    static QString dontShowAgainButtonTitle();

    // Keys are name + "_" + the item's own title, one level deeper per submenu
    // ("MainMenu_File_Save"); separators stay as they are; the title "Apple" stands for the
    // application's name.
    static void localizeMenu(QMenu* menu, const QString& name, const QString& table);
    static void localizeMenu(QMenuBar* menuBar, const QString& name, const QString& table);
    static void localizeMenuItem(QAction* item, const QString& name, const QString& table);

    // Where the tables are, which language is current, and how long the development
    // language's folder is held after loading; tests point these elsewhere.
    static void setResourceFolder(const QString& folder);
    static void setCurrentLanguage(const QString& language);
    static void setNativBundleLifetime(std::chrono::milliseconds lifetime);
};
