/*
 * Builds the path of the defaults file and reads such a file into a map; each failure is logged
 * and gives an empty map.
 */
#include "settings/DefaultsFile.h"

#include "logging/GuiLog.h"
#include "Platform/ResourceFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Far beyond any defaults file; a bigger one is not ours.
constexpr qint64 kMaxDefaultsFileSize = 1024 * 1024;

} // namespace

QString DefaultsFilePath()
{
    return QString::fromStdString(corvanti::Platform::ResourceFolder()) + QStringLiteral("Corvanti.defaults.json");
}

QVariantMap ReadDefaultsFile(const QString& path)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDefaultsFileSize) {
        CVLogWarning("defaults file {} not readable", path);
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Valid JSON that holds an array ends here too, with an error string that reports no error.
    if (!document.isObject()) {
        CVLogWarning("defaults file {} is not a JSON object: {}", path, error.errorString());
        return {};
    }
    return document.object().toVariantMap();
}
