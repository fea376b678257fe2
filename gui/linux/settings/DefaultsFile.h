#pragma once

#include <QString>
#include <QVariantMap>

// The initial values of the user defaults: the JSON object in the resource folder's
// "Corvanti.defaults.json".
QString DefaultsFilePath();

// The file's members; empty when it is missing, unreadable or not a JSON object.
QVariantMap ReadDefaultsFile(const QString& path);
