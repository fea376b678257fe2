/*
 * Writes the JSON files that the tests look texts up in, below the fixture's temporary folder; the
 * language folder is made first, since opening a file for writing does not create its directory.
 */
#include "LocalizerFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

void WriteJson(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    // A failed ASSERT returns from this helper only; the caller goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QJsonDocument(object).toJson());
}

} // namespace

void LocalizerFixture::WriteTable(const QString& language, const QString& table, const QJsonObject& texts)
{
    const QString folder = Path(language + QStringLiteral(".lproj"));
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteJson(folder + QLatin1Char('/') + table + QStringLiteral(".json"), texts);
}

void LocalizerFixture::WriteInfo(const QJsonObject& info)
{
    WriteJson(Path(QStringLiteral("Info.json")), info);
}
