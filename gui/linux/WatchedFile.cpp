/*
 * Turns raw watcher notices about the file and its folder into changed(), emitted only when the
 * file's signature differs from the last one seen. Each notice first renews the watches, then
 * compares.
 */
#include "WatchedFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

WatchedFile::WatchedFile(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(QFileInfo(path).absoluteFilePath())
{
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &WatchedFile::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WatchedFile::check);
    // Watches are set before the first signature is taken; in the reverse order a change in
    // between would go unnoticed.
    arm();
    m_signature = signature();
}

QString WatchedFile::signature() const
{
    struct stat info;
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return QString();
    return QStringLiteral("%1:%2:%3.%4")
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec);
}

void WatchedFile::arm()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    // A removed file is added again once a folder notice finds it back.
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

void WatchedFile::check()
{
    arm();
    const QString now = signature();
    if (now == m_signature)
        return;
    m_signature = now;
    emit changed();
}
