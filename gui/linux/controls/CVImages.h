#pragma once

#include <QPixmap>
#include <QString>

// The application's named images: "images/<name>.svg" (or ".png") in the resource folder,
// drawn at their own size for the screen's pixel ratio and kept once loaded. Main thread only.
class CVImages
{
public:
    CVImages() = delete;

    // A null pixmap (and one warning line) when the resource folder has no such image.
    static QPixmap named(const QString& name);
};
