#pragma once

#include "prefs-window/CVPrefsPane.h"

#include <QJsonObject>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

// The proxy through which the local service reaches the network. Saved by the window when it
// closes. Settings that could not be read are never written back: the controls would hold
// blanks, not the user's values.
class CVProxyPrefsPane : public CVPrefsPane
{
    Q_OBJECT

public:
    explicit CVProxyPrefsPane(QWidget* parent = nullptr);

    void setupUI() override;
    void setupUI(const std::optional<QJsonObject>& settings);
    bool saveUI() override;

    // Calls observer with the checkbox's state (off 0, on 1) at once and on every change,
    // while context lives.
    static void signalForCheckbox(QCheckBox* checkbox, QObject* context, std::function<void(int)> observer);

    QLabel* proxySettingsLabel;
    QCheckBox* proxyCheckbox;
    QLabel* addressLabel;
    QLineEdit* addressTextField;
    QLabel* portLabel;
    QLineEdit* portTextField;
    QLabel* typeLabel;
    QWidget* proxyTypeRadio;
    QLabel* authorizationLabel;
    QCheckBox* authorizationCheckbox;
    QLabel* loginLabel;
    QLineEdit* loginTextField;
    QLabel* passwordLabel;
    QLineEdit* passwordTextField;

protected:
    void prepareUI() override;
    std::optional<DSPreferencesPane> makeDSPane() override;

private:
    void updateEnabling();

    QButtonGroup* m_typeRows;
    bool m_settingsRead = false;
};
