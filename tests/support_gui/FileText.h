#pragma once

#include <QFile>
#include <QString>

// A file's whole text, or nothing when it cannot be read (yet).
inline QString FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
