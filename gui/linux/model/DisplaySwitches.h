#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// The user defaults that switch parts of the display on and off ("showNodeId",
// "showTraffic", ...), read from QSettings. The user-defaults layer announces a change with
// announceChange(); tests set a switch with setOverride(). Main thread only.
class DisplaySwitches : public QObject
{
    Q_OBJECT

public:
    static DisplaySwitches& instance();

    bool isOn(const QString& key) const;
    // A value that wins over QSettings; nullopt reads QSettings again. Announces the change.
    void setOverride(const QString& key, std::optional<bool> value);
    void announceChange(const QString& key);

signals:
    void switchChanged(const QString& key);

private:
    DisplaySwitches() = default;

    QHash<QString, bool> m_overrides;
};
