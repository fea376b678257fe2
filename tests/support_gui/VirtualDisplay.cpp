/*
 * Starts an Xvfb server that picks a free display number itself and reports it on standard output,
 * and stops it again at the end.
 */
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

// Only against a server that hangs: a slow one is waited for.
constexpr int kHungServerMs = 120000;

} // namespace

VirtualDisplay::VirtualDisplay()
{
    m_server.start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    QByteArray line;
    const QDeadlineTimer hung(kHungServerMs);
    // The number may arrive in parts, so only a line feed ends it: "1" alone could be the start of
    // "12".
    while (!line.endsWith('\n') && !hung.hasExpired()) {
        if (!m_server.waitForReadyRead(1000) && m_server.state() == QProcess::NotRunning)
            break;
        line += m_server.readAllStandardOutput();
    }
    bool number = false;
    const int value = line.trimmed().toInt(&number);
    if (line.endsWith('\n') && number)
        m_number = value;
}

VirtualDisplay::~VirtualDisplay()
{
    // The server is asked to terminate first and killed only if it has not ended within 30
    // seconds.
    if (!End())
        m_server.kill();
    m_server.waitForFinished(30000);
}

bool VirtualDisplay::Available()
{
    return QFile::exists("/usr/bin/Xvfb");
}

bool VirtualDisplay::End()
{
    if (m_server.state() == QProcess::NotRunning)
        return true;
    m_server.terminate();
    return m_server.waitForFinished(30000);
}
