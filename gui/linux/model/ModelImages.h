#pragma once

#include <QIcon>
#include <QString>

// The images that the model objects name (device icons, computer indicators): SVG files in the
// "images" folder of the application's resources, looked up by name.
QString modelImagePath(const QString& name);
// The image of that name; a null icon when the resources have none.
QIcon modelImage(const QString& name);
