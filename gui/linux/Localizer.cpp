/*
 * Looks up display texts in JSON tables that are read from disk on first use and then kept in one
 * shared state. A lookup tries the current language, then English, and finally returns the key
 * itself, so a missing text shows up as its key.
 */
#include "Localizer.h"

#include "Platform/ResourceFolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

const QString kDefaultTable = QStringLiteral("Localizable");
const QString kDevelopmentLanguage = QStringLiteral("en");
// Marks a failed lookup, so that an empty translation still counts as found.
const QString kNotFound = QStringLiteral("__NOT_FOUND__");

struct LookupState
{
    QString resourceFolder = QString::fromStdString(corvanti::Platform::ResourceFolder());
    // Keeps the part before the underscore: "de_DE" becomes "de".
    QString language = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    // Parsed tables by "<language>.lproj/<table>"; a missing or broken file is an empty table.
    QHash<QString, QJsonObject> tables;
};

LookupState& State()
{
    static LookupState state;
    return state;
}

const QJsonObject& Table(const QString& language, const QString& table)
{
    LookupState& state = State();
    const QString name = language + QStringLiteral(".lproj/") + (table.isEmpty() ? kDefaultTable : table) + QStringLiteral(".json");
    auto found = state.tables.find(name);
    if (found == state.tables.end()) {
        QJsonObject parsed;
        QFile file(QDir(state.resourceFolder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            parsed = QJsonDocument::fromJson(file.readAll()).object();
        // Failures are cached as empty tables too, so a missing file is not tried again on each
        // lookup. The returned reference points into the hash, and a later insertion may move it:
        // use it before calling Table again.
        found = state.tables.insert(name, parsed);
    }
    return *found;
}

} // namespace

QString Localizer::localizedStringForKey(const QString& key, const QString& table)
{
    // The default also covers a value that is not a string.
    const QString text = Table(State().language, table).value(key).toString(kNotFound);
    if (text == kNotFound)
        return nonlocalizedStringForKey(key, table);
    return text;
}

QString Localizer::localizedStringForKey(const QString& key)
{
    return localizedStringForKey(key, QString());
}

QString Localizer::nonlocalizedStringForKey(const QString& key, const QString& table)
{
    return Table(kDevelopmentLanguage, table).value(key).toString(key);
}

QString Localizer::nonLocalizedStringForKey(const QString& key)
{
    return nonlocalizedStringForKey(key, QString());
}

void Localizer::setResourceFolder(const QString& folder)
{
    State().resourceFolder = folder;
    // Cached names do not include the folder, so old tables would otherwise still answer.
    State().tables.clear();
}

void Localizer::setCurrentLanguage(const QString& language)
{
    // The language is part of each table's name, so the cache can stay.
    State().language = language;
}
