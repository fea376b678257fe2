#pragma once

#include "wizard/DXProcess.h"

#include <QString>
#include <QStringList>

#include <atomic>

// The user's permission for our administrator helper ("corvanti-admin") in this run. The helper is
// started through pkexec, or directly when the process already runs as root; the application
// itself never holds administrator rights. obtain() asks once (the helper's "authorize", which
// does nothing with the rights); later privileged runs reuse it, and pkexec does not ask again
// while polkit keeps the permission (our action's "auth_admin_keep"). Only a helper that root
// alone can change (the file and every folder above it) is run: otherwise obtain() fails as a
// failed creation (EPERM) and run() as a failed launch, each with a log line saying why.
class DXAuthorization
{
public:
    enum class Status { Held, CreateFailed, CopyRightsFailed };
    struct Outcome
    {
        Status status;
        int code;   // errno for CreateFailed, the launcher's result code for CopyRightsFailed
    };

    // One privileged run: launched is false when pkexec refused or failed before the helper ran.
    struct Run
    {
        bool launched = false;
        int launchStatus = 0;
        DXProcessRun process;
        QByteArray output;   // the kept output after the helper's first line
    };

    // pkexec unless the process runs as root; the helper beside the executable, which for the
    // installed program is the path that our polkit action names.
    DXAuthorization();
    // launcher: the program (with its arguments) that starts the helper; empty to start it directly.
    DXAuthorization(QStringList launcher, QString helperPath);

    static QStringList defaultLauncher();
    static QString defaultHelperPath();

    Outcome obtain();
    bool isHeld() const { return m_held.load(); }
    void release() { m_held = false; }

    // Runs the helper with these plain arguments, keeping the first keepBytes of its output.
    Run run(const QStringList& helperArguments, qsizetype keepBytes) const;
    QString commandLine(const QStringList& helperArguments) const;

private:
    QStringList m_launcher;
    QString m_helperPath;
    std::atomic<bool> m_held{ false };
};
