/*
 * Finds pictures by name through one state shared by the whole process. A cached name returns at
 * once; otherwise the SVG file is tried, then the PNG, and the result is cached even when null.
 * Changing the folder empties the cache and raises the generation, which drawComposed puts into
 * its keys so that pictures made earlier no longer match.
 */
#include "controls/CVImages.h"

#include "logging/GuiLog.h"
#include "Platform/ResourceFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Our images are small; a larger file or picture is not one of them.
constexpr qint64 kMaxImageBytes = 1 << 20;
constexpr int kMaxImageSide = 1024;

struct ImageState
{
    QString folder = QDir(QString::fromStdString(corvanti::Platform::ResourceFolder())).filePath(QStringLiteral("images"));
    // Missing names stay here as null images, so each is logged once.
    QHash<QString, QImage> cache;
    quint64 generation = 0;
};

ImageState& State()
{
    // Built at the first call, so the resource folder is asked for then and not during static
    // initialisation.
    static ImageState state;
    return state;
}

bool SizeAllowed(const QSize& size)
{
    return !size.isEmpty() && size.width() <= kMaxImageSide && size.height() <= kMaxImageSide;
}

QImage LoadSvg(const QByteArray& bytes)
{
    QSvgRenderer renderer(bytes);
    // The size is checked before the image is allocated, since a tiny SVG can declare a huge one.
    if (!renderer.isValid() || !SizeAllowed(renderer.defaultSize()))
        return QImage();
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QImage LoadPng(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes, "PNG");
    // A failed decode has an empty size, so it ends as a null image here too.
    return SizeAllowed(image.size()) ? image : QImage();
}

QImage Load(const QString& folder, const QString& name)
{
    // A name is one file name, never a path into another folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return QImage();
    for (const auto& [suffix, loader] : {std::pair{QStringLiteral(".svg"), &LoadSvg}, std::pair{QStringLiteral(".png"), &LoadPng}}) {
        QFile file(QDir(folder).filePath(name + suffix));
        if (!file.exists())
            continue;
        // The first file that exists decides: if the SVG is too large or unreadable, the PNG is
        // not tried.
        if (file.size() > kMaxImageBytes || !file.open(QIODevice::ReadOnly))
            return QImage();
        return loader(file.readAll());
    }
    return QImage();
}

} // namespace

QImage CVImages::named(const QString& name)
{
    ImageState& state = State();
    const auto found = state.cache.constFind(name);
    if (found != state.cache.constEnd())
        return *found;
    const QImage image = Load(state.folder, name);
    if (image.isNull())
        CVLogError("Image \"{}\" not found or not readable in {}", name, state.folder);
    state.cache.insert(name, image);
    return image;
}

void CVImages::setImageFolder(const QString& folder)
{
    State().folder = folder;
    State().cache.clear();
    ++State().generation;
}

QString CVImages::imageFolder()
{
    return State().folder;
}

quint64 CVImages::generation()
{
    return State().generation;
}
