#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class UserDefaults;

// The user defaults that switch parts of the display on and off ("showNodeId",
// "showTraffic", ...), read from the application's user defaults and followed while it runs;
// tests set a switch with setOverride(). Main thread only.
class DisplaySwitches : public QObject
{
    Q_OBJECT

public:
    static DisplaySwitches& instance();

    // Where the switches are read; every change of them is announced. Off while none is set.
    void setDefaults(UserDefaults* defaults);

    bool isOn(const QString& key) const;
    // A value that wins over the defaults; nullopt reads them again. Announces the change.
    void setOverride(const QString& key, std::optional<bool> value);
    void announceChange(const QString& key);

signals:
    void switchChanged(const QString& key);

private:
    DisplaySwitches() = default;

    QHash<QString, bool> m_overrides;
    QPointer<UserDefaults> m_defaults;
    QMetaObject::Connection m_followed;
};
