#include "logging/SavedLogs.h"

#include "logging/GuiLog.h"

#include "Settings/Paths.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

namespace SavedLogs {

namespace {

constexpr int kSomeEntriesUnreadable = 18;
constexpr qsizetype kMaxMessageBytes = 1 << 20;
// The closing record of a zip archive; an archive that starts with it has no entry.
const QByteArray kEmptyArchiveStart("PK\x05\x06", 4);

} // namespace

QStringList leftOutEntries(const QString& zipMessages)
{
    static const QRegularExpression told(
        QStringLiteral(R"(zip warning: (?:could not open for reading|name not matched): (.+)$)"),
        QRegularExpression::MultilineOption);
    QStringList entries;
    auto matches = told.globalMatch(zipMessages);
    while (matches.hasNext())
        entries << matches.next().captured(1).trimmed();
    return entries;
}

QString proposedName(const QDateTime& localTime)
{
    return QStringLiteral("Corvanti logs at %1.zip").arg(localTime.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
}

QStringList logFolders()
{
    QStringList folders;
    for (const bool system : {true, false})
        folders << QDir::cleanPath(QString::fromStdString(corvanti::Settings::Paths::LogsPath(system)));
    return folders;
}

QStringList zipArguments(const QStringList& folders)
{
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-j")};
    for (const QString& folder : folders) {
        const QDir dir(folder);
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
    // The logs in it are the user's alone, whatever the umask or the file it replaces.
    if (!archive.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        CVLogWarning("save logs: {} may be readable by others: {}", destination, archive.errorString());
    QProcess zip;
    zip.setProgram(zipProgram);
    zip.setArguments(arguments);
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
    QByteArray start;
    QByteArray messages;
    bool writeFailed = false;
    auto drain = [&] {
        const QByteArray chunk = zip.readAllStandardOutput();
        if (!chunk.isEmpty() && !writeFailed) {
            writeFailed = archive.write(chunk) != chunk.size();
            written += chunk.size();
            if (start.size() < 4)
                start += chunk.left(4 - start.size());
        }
        // Bounded: a line per entry at most.
        const QByteArray told = zip.readAllStandardError();
        if (messages.size() < kMaxMessageBytes)
            messages += told.left(kMaxMessageBytes - messages.size());
    };
    while (zip.state() != QProcess::NotRunning) {
        zip.waitForReadyRead(1000);
        drain();
    }
    drain();
    const bool exited = zip.exitStatus() == QProcess::NormalExit;
    // zip writes nothing when it has no entry, and only the closing record (no entry) when it
    // could read none of them.
    if (exited && (written == 0 || start == kEmptyArchiveStart)) {
        archive.cancelWriting();
        return Result::Empty;
    }
    // 18: some entries could not be read; the archive holds the others.
    const bool complete = exited && (zip.exitCode() == 0 || zip.exitCode() == kSomeEntriesUnreadable);
    if (!complete || writeFailed) {
        CVLogError("save logs: zip failed (exit status {}, {} bytes written)", zip.exitCode(), written);
        archive.cancelWriting();
        return Result::Failed;
    }
    if (!archive.commit()) {
        CVLogError("save logs: cannot write {}: {}", destination, archive.errorString());
        return Result::Failed;
    }
    for (const QString& entry : leftOutEntries(QString::fromLocal8Bit(messages)))
        CVLogWarning("save logs: {} left out of the archive", entry);
    return Result::Saved;
}

}
