#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Tells when a file is written, made, replaced or removed by anybody, without polling
// (inotify through QFileSystemWatcher). Editors and QSettings replace a file by renaming
// another onto it, which ends a watch on the file itself; so the folder is watched too and the
// file's watch is set again. Changes that leave the file as it was (the folder's other files)
// are not told.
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
    QFileSystemWatcher m_watcher;
};
