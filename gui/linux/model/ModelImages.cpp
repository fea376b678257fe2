/*
 * Turns an image name into the path of its SVG file and into an icon.
 */
#include "model/ModelImages.h"

#include "Platform/ResourceFolder.h"

#include <QDir>
#include <QFileInfo>

QString modelImagePath(const QString& name)
{
    // No separator is added before "images", so ResourceFolder() has to end with one.
    const QDir images(QString::fromStdString(corvanti::Platform::ResourceFolder()) + QStringLiteral("images"));
    return images.filePath(name + QStringLiteral(".svg"));
}

QIcon modelImage(const QString& name)
{
    const QString path = modelImagePath(name);
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}
