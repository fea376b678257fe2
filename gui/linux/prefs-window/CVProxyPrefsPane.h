#pragma once

#include "prefs-window/CVPrefsPane.h"

#include "prefs-window/PrefsValues.h"

#include <QJsonObject>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class CVProgress;

// The proxy through which the local service reaches the network. Saved by the window when it
// closes, and then only what the user changed. While the service's settings are not known the
// controls stay disabled and nothing is written: blanks would replace the real settings.
// Reading never holds the main thread long: a short wait, then a look again now and then.
class CVProxyPrefsPane : public CVPrefsPane
{
    Q_OBJECT

public:
    explicit CVProxyPrefsPane(QWidget* parent = nullptr);

    void setupUI() override;
    void setupUI(const std::optional<QJsonObject>& settings);
    bool saveUI() override;

    // How long one reading may wait for the service's report, and how often an unread pane
    // looks again.
    static constexpr int kReadWaitMs = 50;
    static constexpr int kReadRetryMs = 500;

    bool settingsRead() const { return m_read.has_value(); }
    // Closing loses nothing: the edits can be saved, or there are none. Otherwise the port stops
    // them, and its message shows from now on.
    bool readyToClose();

    // Calls observer with the checkbox's state (off 0, on 1) at once and on every change,
    // while context lives.
    static void signalForCheckbox(QCheckBox* checkbox, QObject* context, std::function<void(int)> observer);

    QLabel* proxySettingsLabel;
    QCheckBox* proxyCheckbox;
    QLabel* addressLabel;
    QLineEdit* addressTextField;
    QLabel* portLabel;
    QLineEdit* portTextField;
    QLabel* portErrorLabel;
    QLabel* typeLabel;
    QWidget* proxyTypeRadio;
    QLabel* authorizationLabel;
    QCheckBox* authorizationCheckbox;
    QLabel* loginLabel;
    QLineEdit* loginTextField;
    QLabel* passwordLabel;
    QLineEdit* passwordTextField;
    QLabel* unreadLabel;
    CVProgress* unreadProgress;

protected:
    void prepareUI() override;
    std::optional<DSPreferencesPane> makeDSPane() override;

private:
    void updateEnabling();
    void updatePortError();
    ProxyPrefsValues editedValues() const;

    QButtonGroup* m_typeRows;
    QTimer* m_retry;
    // The settings as read, and what the controls showed of them.
    std::optional<QJsonObject> m_read;
    ProxyPrefsValues m_shown;
    bool m_closingStopped = false;
};
