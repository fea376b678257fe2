#pragma once

#include "prefs-window/DSPreferencesController.h"

class CorvantiDll;
class CVConnectionPrefsPane;
class CVProxyPrefsPane;

// The application's preferences: the connection pane, then the proxy pane. Every showing
// reloads both from the control library; closing the window saves the proxy pane.
class CVPreferencesWC : public DSPreferencesController
{
    Q_OBJECT

public:
    // bridge: the one the panes talk to; the process's own when null.
    explicit CVPreferencesWC(CorvantiDll* bridge = nullptr, QWidget* parent = nullptr);

    CVConnectionPrefsPane* connectionPane;
    CVProxyPrefsPane* proxyPane;

    // Both panes reload their controls from the control library.
    void setupUI();

protected:
    void loadWindow() override;
    void windowDidLoad() override;
    // A port that cannot be saved keeps the window open, on the proxy pane with the port's
    // message and the keyboard in the port field: closing would throw the proxy edits away.
    bool windowShouldClose() override;
    // Saves the proxy pane; a refusal is logged and the pane reloads.
    void windowWillClose() override;
};
