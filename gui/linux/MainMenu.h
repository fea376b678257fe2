#pragma once

class AppDelegate;
class QMenuBar;
class UserDefaults;

// The application's main menu, built into menuBar with untranslated titles (the parts of the
// menu keys: "Apple", "File", "SaveLogs", ...), so that the localiser can translate it. Every
// item's objectName is its action's name ("about", "saveLogs", "showTraffic", ...). The View
// switches follow and set the user defaults of the same names. Quit's and Preferences' keys work
// from every window of the program; the other keys from the main window.
void BuildMainMenu(QMenuBar* menuBar, AppDelegate& delegate, UserDefaults& defaults);
