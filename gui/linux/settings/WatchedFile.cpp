#include "settings/WatchedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The folders and the file may change while the watch is moved; past this many rounds the
// next change sets it again.
constexpr int kMaxArmRounds = 64;

// The device and inode of what the path names now; empty when it is missing.
QString InodeOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(info.st_dev).arg(info.st_ino);
}

// The file when it exists, else the deepest folder on its way that exists.
QString WatchTarget(const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

} // namespace

WatchedFile::WatchedFile(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(QFileInfo(path).absoluteFilePath())
{
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &WatchedFile::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WatchedFile::check);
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
    for (int round = 0; round < kMaxArmRounds; ++round) {
        const QString target = WatchTarget(m_path);
        const QString inode = InodeOf(target);
        const bool watching = m_watcher.files().contains(target) || m_watcher.directories().contains(target);
        if (target == m_watched && inode == m_watchedInode && watching)
            return;
        // A watch stays on the inode it was set on: one replaced or removed is watched anew.
        if (!m_watched.isEmpty())
            m_watcher.removePath(m_watched);
        m_watched = target;
        m_watchedInode = inode;
        if (!m_watcher.addPath(target))
            return; // no watch to be had (no inotify left, no permission): nothing more to try
        // Look again: what the watch is on may have changed before it was set.
    }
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
