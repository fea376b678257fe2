#pragma once

#include "prefs-window/CVPrefsPane.h"

#include <QJsonObject>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;

// The default connection parameters of the control library: compression and automatic
// reconnection. Saves itself whenever the user changes one of them.
class CVConnectionPrefsPane : public CVPrefsPane
{
    Q_OBJECT

public:
    explicit CVConnectionPrefsPane(QWidget* parent = nullptr);

    void setupUI() override;
    void setupUI(const std::optional<QJsonObject>& parameters);
    bool saveUI() override;

    QLabel* compressionLabel;
    QWidget* compressionRadio;
    QLabel* autoreconnectLabel;
    QCheckBox* autoreconnectCheckbox;

protected:
    void prepareUI() override;
    std::optional<DSPreferencesPane> makeDSPane() override;

private:
    QButtonGroup* m_compressionRows;
};
