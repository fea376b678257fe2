#include "controls/CVImages.h"

#include "GuiLog.h"
#include "Platform/ResourceFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QString ImagesFolder()
{
    return QDir(QString::fromStdString(corvanti::Platform::ResourceFolder())).filePath(QStringLiteral("images"));
}

QPixmap RenderSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QPixmap Load(const QString& name)
{
    const QDir folder(ImagesFolder());
    const QString svg = folder.filePath(name + QStringLiteral(".svg"));
    if (QFileInfo::exists(svg))
        return RenderSvg(svg);
    const QString png = folder.filePath(name + QStringLiteral(".png"));
    if (QFileInfo::exists(png))
        return QPixmap(png);
    return {};
}

} // namespace

QPixmap CVImages::named(const QString& name)
{
    static QHash<QString, QPixmap> loaded;
    const auto found = loaded.constFind(name);
    if (found != loaded.constEnd())
        return *found;
    const QPixmap image = Load(name);
    if (image.isNull())
        CVLogWarning("image \"{}\" is missing from {}", name, ImagesFolder());
    loaded.insert(name, image);
    return image;
}
