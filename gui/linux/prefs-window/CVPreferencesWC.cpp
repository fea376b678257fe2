/*
 * Ties the two panes to the window's life: loadWindow adds their records, windowDidLoad fills in
 * their values, and closing is first put to the proxy pane.
 */
#include "prefs-window/CVPreferencesWC.h"

#include "prefs-window/CVConnectionPrefsPane.h"
#include "prefs-window/CVProxyPrefsPane.h"

#include <QLineEdit>

CVPreferencesWC::CVPreferencesWC(CorvantiDll* bridge, QWidget* parent)
    : DSPreferencesController(parent)
    , connectionPane(new CVConnectionPrefsPane(this))
    , proxyPane(new CVProxyPrefsPane(this))
{
    setObjectName(QStringLiteral("CVPreferencesWC"));
    // Set before any loading, because the panes read their values through the bridge.
    connectionPane->setBridge(bridge);
    proxyPane->setBridge(bridge);
}

void CVPreferencesWC::loadWindow()
{
    DSPreferencesController::loadWindow();
    for (CVPrefsPane* pane : {static_cast<CVPrefsPane*>(connectionPane), static_cast<CVPrefsPane*>(proxyPane)}) {
        if (const std::optional<DSPreferencesPane> record = pane->dsPane())
            addPane(*record);
    }
}

void CVPreferencesWC::windowDidLoad()
{
    DSPreferencesController::windowDidLoad();
    setupUI();
}

void CVPreferencesWC::setupUI()
{
    connectionPane->setupUI();
    proxyPane->setupUI();
}

bool CVPreferencesWC::windowShouldClose()
{
    if (proxyPane->readyToClose())
        return true;
    for (const QString& identifier : panesIdentifiers()) {
        // The record is matched by its view, so the proxy pane's identifier need not be repeated
        // here.
        if (panes().value(identifier)->contentView == proxyPane)
            showPaneWithIdentifier(identifier, proxyPane->portTextField);
    }
    return false;
}

void CVPreferencesWC::windowWillClose()
{
    // The connection pane needs no save here: it has saved on each click.
    proxyPane->save();
}
