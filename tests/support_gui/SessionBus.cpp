/*
 * Starts a dbus-daemon from a configuration written to a scratch folder and reads the address it
 * prints. Connections are opened to that address by name, and the destructor closes them before it
 * kills the daemon. If a step of the start fails, the address stays empty.
 */
#include "SessionBus.h"

#include <QDeadlineTimer>

namespace {

const char* const kConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

SessionBus::SessionBus()
{
    const std::string configuration = m_folder / "session.conf";
    const QString text = QString::fromLatin1(kConfiguration).arg(QString::fromStdString(m_folder.Path()));
    if (!corvanti::test::ScratchFolder::WriteFile(configuration, text.toStdString()))
        return;
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without forking the daemon stays this object's own child process, so that kill() reaches it.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + QString::fromStdString(configuration),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(30000))
        return;
    // Waits for a whole line, but gives up when the daemon exits or after 30 seconds; the line
    // read is then empty or incomplete.
    QDeadlineTimer deadline(30000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(1000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

SessionBus::~SessionBus()
{
    for (const QString& name : m_names)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished(30000);
}

QDBusConnection SessionBus::connect(const QString& name)
{
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}
