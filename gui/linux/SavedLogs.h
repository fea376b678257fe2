#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Saving the logs as one zip archive: the proposed name, zip's arguments, and the run of
// "/usr/bin/zip" whose standard output becomes the archive. Main thread; the run blocks.
namespace SavedLogs {

// "Corvanti logs at yyyy-MM-dd HH-mm-ss.zip" with the given local time.
QString proposedName(const QDateTime& localTime);

// "/Library/Logs/Corvanti" and "~/Library/Logs/Corvanti" (HOME in place of the tilde).
QStringList logFolders();

// "-o" (archive dated like its newest entry), "-" (archive to standard output), "-j" (no
// folders in the archive), then the full path of every entry of each folder in listing
// order; a missing folder adds nothing.
QStringList zipArguments(const QStringList& folders);

enum class Result { Saved, Empty, Failed };

// Runs zip with the arguments (a vector, no shell) and writes what it prints to destination
// atomically. An empty or failed archive leaves no file (and an earlier file as it was).
Result writeArchive(const QString& zipProgram, const QStringList& arguments, const QString& destination);

}
