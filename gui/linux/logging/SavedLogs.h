#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Saving the logs as one zip archive: the proposed name, zip's arguments, and the run of
// "/usr/bin/zip" whose standard output becomes the archive. Main thread; the run blocks.
namespace SavedLogs {

// "Corvanti logs at yyyy-MM-dd HH-mm-ss.zip" with the given local time.
QString proposedName(const QDateTime& localTime);

// The system's log folder "/var/log/corvanti" and the user's (Paths::LogsPath), in that order.
QStringList logFolders();

// "-o" (archive dated like its newest entry), "-" (archive to standard output), "-j" (no
// folders in the archive), then the full path of every entry of each folder in listing
// order; a missing folder adds nothing.
QStringList zipArguments(const QStringList& folders);

// The entries that zip's messages say it left out (unreadable or gone).
QStringList leftOutEntries(const QString& zipMessages);

enum class Result { Saved, Empty, Failed };

// Runs zip with the arguments (a vector, no shell) and writes what it prints to destination
// atomically, readable by the user alone (0600). An archive without entries, or a failed run, leaves no file (and an earlier file
// as it was). Entries that zip could not read are left out of a saved archive, and logged.
Result writeArchive(const QString& zipProgram, const QStringList& arguments, const QString& destination);

}
