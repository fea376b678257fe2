#pragma once

#include "prefs-window/DSPreferencesPane.h"

#include <QWidget>

#include <optional>

class CorvantiDll;

// A pane of the preferences window. It stores nothing: setupUI reads the values from the
// control library into the controls, saveUI hands the controls' values back. The base's
// operations do nothing. Main thread only.
class CVPrefsPane : public QWidget
{
    Q_OBJECT

public:
    explicit CVPrefsPane(QWidget* parent = nullptr);

    // The bridge the pane talks to: the process's own unless one is set.
    CorvantiDll* bridge() const;
    void setBridge(CorvantiDll* bridge) { m_bridge = bridge; }

    // prepareUI, then the pane record; called once, when the window adds the pane.
    std::optional<DSPreferencesPane> dsPane();

    virtual void setupUI() {}
    virtual bool saveUI() { return false; }

public slots:
    // saveUI; when that fails, a warning and the controls show again what the library holds.
    void save();

protected:
    virtual void prepareUI() {}
    virtual std::optional<DSPreferencesPane> makeDSPane() { return std::nullopt; }

    // The pane's toolbar image, from the resource folder's images.
    static QIcon iconNamed(const QString& name);

private:
    CorvantiDll* m_bridge = nullptr;
};
