/*
 * Starts the administrator helper through an optional launcher and tells a launch that failed from
 * a helper that ran and failed. obtain() checks the programs, then makes one trial run and
 * remembers its success in m_held; later work goes through run(), which does not look at that
 * flag. Both check the helper's ownership before starting it.
 */
#include "wizard/DXAuthorization.h"

#include "logging/GuiLog.h"
#include "Platform/ResourceFolder.h"
#include "wizard/helper/SafePath.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

// The line expected first in the helper's output; its presence is the proof that the launcher let
// the helper start.
const QByteArray kStartedLine = QByteArrayLiteral("corvanti-admin: authorised\n");

// The helper gets administrator rights: one that anybody but root could change is never run.
bool HelperIsRootsAlone(const QString& helperPath)
{
    std::string problem;
    if (IsRootOwnedFile(QFile::encodeName(helperPath).toStdString(), problem))
        return true;
    CVLogError("setup: refusing to run the administrator helper {}: {}", helperPath, problem);
    return false;
}

} // namespace

DXAuthorization::DXAuthorization()
    : DXAuthorization(defaultLauncher(), defaultHelperPath())
{
}

DXAuthorization::DXAuthorization(QStringList launcher, QString helperPath)
    : m_launcher(std::move(launcher)), m_helperPath(std::move(helperPath))
{
}

QStringList DXAuthorization::defaultLauncher()
{
    if (::geteuid() == 0)
        return {};
    return { QStringLiteral("/usr/bin/pkexec") };
}

QString DXAuthorization::defaultHelperPath()
{
    const QString executable = QString::fromStdString(corvanti::Platform::ExecutablePath());
    return QFileInfo(executable).absolutePath() + QStringLiteral("/corvanti-admin");
}

DXAuthorization::Outcome DXAuthorization::obtain()
{
    if (m_held)
        return { Status::Held, 0 };
    // With an empty launcher, value() falls back to the helper, which is then simply checked
    // twice.
    for (const QString& program : { m_launcher.value(0, m_helperPath), m_helperPath }) {
        if (!QFileInfo(program).isExecutable())
            return { Status::CreateFailed, ENOENT };
    }
    if (!HelperIsRootsAlone(m_helperPath))
        return { Status::CreateFailed, EPERM };
    const Run asked = run({ QStringLiteral("authorize") }, 4096);
    if (!asked.process.started)
        return { Status::CreateFailed, asked.process.startError };
    if (!asked.launched)
        return { Status::CopyRightsFailed, asked.launchStatus };
    // The helper was reached but its "authorize" did not exit with zero; m_held stays false, so a
    // later obtain() asks again.
    if (!DXExitedWithZero(asked.process.waitStatus))
        return { Status::CopyRightsFailed, DXResultCode(asked.process) };
    m_held = true;
    return { Status::Held, 0 };
}

DXAuthorization::Run DXAuthorization::run(const QStringList& helperArguments, qsizetype keepBytes) const
{
    Run result;
    // Checked at each run, since the file may have changed since obtain().
    if (!HelperIsRootsAlone(m_helperPath)) {
        result.process.startError = result.launchStatus = EPERM;
        return result;
    }
    // The first line must not use up the caller's share: for 4096 bytes asked, 4096 + 27 are kept.
    result.process = DXRunDrained(m_launcher + QStringList{ m_helperPath } + helperArguments,
                                  keepBytes + kStartedLine.size());
    result.launched = result.process.started && result.process.kept.startsWith(kStartedLine);
    if (result.launched)
        result.output = result.process.kept.mid(kStartedLine.size());
    else if (!result.process.started)
        result.launchStatus = result.process.startError;
    else
        result.launchStatus = DXResultCode(result.process);
    // Without the first line, the output is kept for the log as it came, cut to the size asked
    // for.
    if (!result.launched)
        result.output = result.process.kept.left(keepBytes);
    return result;
}

QString DXAuthorization::commandLine(const QStringList& helperArguments) const
{
    return (m_launcher + QStringList{ m_helperPath } + helperArguments).join(QLatin1Char(' '));
}
