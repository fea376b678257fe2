/*
 * Packs log folders into one zip by running an external program and streaming its output into a
 * QSaveFile. zipArguments turns a folder list, such as that of logFolders, into the arguments
 * writeArchive hands to the program. The destination is replaced only by the final commit, so each
 * earlier return leaves it untouched.
 */
#include "SavedLogs.h"

#include "GuiLog.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>

namespace SavedLogs {

QString proposedName(const QDateTime& localTime)
{
    return QStringLiteral("Corvanti logs at %1.zip").arg(localTime.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
}

QStringList logFolders()
{
    return {QStringLiteral("/Library/Logs/Corvanti"), QDir::homePath() + QStringLiteral("/Library/Logs/Corvanti")};
}

QStringList zipArguments(const QStringList& folders)
{
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-j")};
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // Hidden entries are listed too. The absolute paths start with a slash, so an entry named
        // like an option is not read as one.
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries)
            arguments << dir.absoluteFilePath(entry);
    }
    return arguments;
}

Result writeArchive(const QString& zipProgram, const QStringList& arguments, const QString& destination)
{
    QSaveFile archive(destination);
    if (!archive.open(QIODevice::WriteOnly)) {
        CVLogError("save logs: cannot write {}: {}", destination, archive.errorString());
        return Result::Failed;
    }
    QProcess zip;
    zip.setProgram(zipProgram);
    zip.setArguments(arguments);
    // A read from standard input meets end of file at once instead of waiting.
    zip.setStandardInputFile(QProcess::nullDevice());
    zip.setProcessChannelMode(QProcess::SeparateChannels);
    zip.start();
    if (!zip.waitForStarted()) {
        CVLogError("save logs: {} did not start: {}", zipProgram, zip.errorString());
        archive.cancelWriting();
        return Result::Failed;
    }
    // The archive streams into the file as zip writes it, so its size costs no memory; the
    // messages zip writes are read along so that it never blocks on them.
    qint64 written = 0;
    bool writeFailed = false;
    auto drain = [&] {
        const QByteArray chunk = zip.readAllStandardOutput();
        if (!chunk.isEmpty() && !writeFailed) {
            // After a failed write the output is still read and counted: zip can run to its end,
            // and the nonzero count keeps the failure from passing as Empty.
            writeFailed = archive.write(chunk) != chunk.size();
            written += chunk.size();
        }
        zip.readAllStandardError();
    };
    while (zip.state() != QProcess::NotRunning) {
        zip.waitForReadyRead(1000);
        drain();
    }
    // Picks up output that arrived between the last read and the exit.
    drain();
    const bool exited = zip.exitStatus() == QProcess::NormalExit;
    // Comes before the exit code test, so a normal exit without output is Empty whatever its code.
    if (exited && written == 0) {
        // Nothing to archive (zip refuses an archive without entries): no file, no message.
        archive.cancelWriting();
        return Result::Empty;
    }
    if (!exited || zip.exitCode() != 0 || writeFailed) {
        CVLogError("save logs: zip failed (exit status {}, {} bytes written)", zip.exitCode(), written);
        archive.cancelWriting();
        return Result::Failed;
    }
    if (!archive.commit()) {
        CVLogError("save logs: cannot write {}: {}", destination, archive.errorString());
        return Result::Failed;
    }
    return Result::Saved;
}

}
