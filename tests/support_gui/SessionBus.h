#pragma once

#include "ScratchFolder.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// A private D-Bus session bus for one test: dbus-daemon with a configuration of its own that
// starts no services, so that nothing of the machine's desktop answers on it.
class SessionBus
{
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when the daemon did not start.
    const QString& address() const { return m_address; }
    // A connection of its own, under the given name; closed when the bus goes.
    QDBusConnection connect(const QString& name);

private:
    corvanti::test::ScratchFolder m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};
