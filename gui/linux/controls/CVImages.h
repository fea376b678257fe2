#pragma once

#include <QImage>
#include <QString>

// The application's named images: "<resource folder>/images/<name>.svg" or ".png", loaded at
// first use and kept. An SVG is rendered at its own size. Main thread only.
class CVImages
{
public:
    CVImages() = delete;

    // A null image (and one error line per name) when the name has no loadable file.
    static QImage named(const QString& name);

    // Where the images are; tests may point it elsewhere. Forgets what was loaded.
    static void setImageFolder(const QString& folder);
    static QString imageFolder();
    // Changes with every change of the folder, so pictures made from the images can be remade.
    static quint64 generation();
};
