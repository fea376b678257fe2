#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Tells when a file is written, made, replaced or removed by anybody, without polling
// (inotify through QFileSystemWatcher). While the file exists only the file itself is watched,
// so that other programs' files beside it never wake this one; a file replaced by renaming
// another onto it (as editors and QSettings do) is watched anew. While it is missing, the
// deepest folder on its way that exists is watched, and the watch moves down as the folders
// and then the file appear. Changes that leave the file as it was are not told.
class WatchedFile : public QObject
{
    Q_OBJECT

public:
    explicit WatchedFile(const QString& path, QObject* parent = nullptr);

signals:
    void changed();

private:
    // What tells one version of the file from another: missing, or its inode, size and time.
    QString signature() const;
    void arm();
    void check();

    QString m_path;
    QString m_signature;
    // What is watched: the file or a folder on its way, and the inode the watch is on.
    QString m_watched;
    QString m_watchedInode;
    QFileSystemWatcher m_watcher;
};
