/*
 * Looks texts up in JSON tables that are read at first need and cached in one static LookupState,
 * first for the current language, then for the development language. The second set hangs on
 * nativBundle, which starts a single-shot timer; when it fires, cleanNativBundle drops the tables
 * and the next miss loads them again. The current language's tables stay until the folder or the
 * language is set anew. Menus use the same lookup: each title becomes part of a key and is then
 * overwritten with the text found.
 */
#include "text/Localizer.h"

#include "Platform/ResourceFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <syslog.h>

namespace {

const QString kDefaultTable = QStringLiteral("Localizable");
const QString kDevelopmentLanguage = QStringLiteral("en");
// Stands for an absent key or a value that is not a string; an entry with this exact text would
// count as missing too.
const QString kNotFound = QStringLiteral("__NOT_FOUND__");
// String tables and the information dictionary are small; anything larger is not ours.
constexpr qint64 kMaxResourceBytes = 4 << 20;

using Tables = QHash<QString, QJsonObject>;

struct LookupState
{
    QString resourceFolder = QString::fromStdString(corvanti::Platform::ResourceFolder());
    // "de_DE" gives "de"; a name without an underscore stays whole.
    QString language = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    // The current language's tables by "<table>"; a missing or broken file is an empty table.
    Tables tables;
    // The development language's folder and its tables while held.
    QString nativFolder;
    // Filled only after nativFolder is set, and cleared together with it.
    Tables nativTables;
    std::chrono::milliseconds nativLifetime{5000};
    QPointer<QTimer> nativTimer;
};

LookupState& State()
{
    // Built at the first call, so the resource folder and the system locale are asked then and not
    // during static initialisation.
    static LookupState state;
    return state;
}

QJsonObject ReadObjectFile(const QString& path)
{
    QFile file(path);
    // Every failure ends as an empty object: a missing file has size 0 and then fails to open, and
    // broken JSON or an array yields no members.
    if (file.size() > kMaxResourceBytes || !file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.read(kMaxResourceBytes)).object();
}

// folder() names the table's folder; asked only when the table is read (texts are looked up
// while rows are drawn).
template <typename Folder>
const QJsonObject& Table(Tables& tables, Folder folder, const QString& table)
{
    const QString name = table.isEmpty() ? kDefaultTable : table;
    auto found = tables.find(name);
    // An empty result is cached like any other, so a missing table costs one attempt until the
    // cache is cleared. The returned reference holds only until the next insertion into or
    // clearing of tables.
    if (found == tables.end())
        found = tables.insert(name, ReadObjectFile(QDir(folder()).filePath(name + QStringLiteral(".json"))));
    return *found;
}

QString CurrentLanguageFolder()
{
    const LookupState& state = State();
    return QDir(state.resourceFolder).filePath(state.language + QStringLiteral(".lproj"));
}

QTimer* NativTimer()
{
    LookupState& state = State();
    if (!state.nativTimer) {
        // Parented to the application so that it goes before the application does.
        state.nativTimer = new QTimer(QCoreApplication::instance());
        state.nativTimer->setSingleShot(true);
        QObject::connect(state.nativTimer, &QTimer::timeout, [] { Localizer::cleanNativBundle(); });
    }
    return state.nativTimer;
}

QString BundleName()
{
    // Read from disk on each call; empty when the file or the name is missing.
    return ReadObjectFile(QDir(State().resourceFolder).filePath(QStringLiteral("Info.json")))
        .value(QLatin1String("CFBundleName"))
        .toString();
}

void LocalizeActions(const QWidget* menu, const QString& name, const QString& table)
{
    // Items are visited by index against the current count, as translating may change a menu.
    for (qsizetype i = 0; i < menu->actions().size(); ++i)
        Localizer::localizeMenuItem(menu->actions().at(i), name, table);
}

} // namespace

QString Localizer::localizedStringForKey(const QString& key, const QString& table)
{
    LookupState& state = State();
    // An empty string in the table counts as a translation and is returned as it is.
    const QString text = Table(state.tables, CurrentLanguageFolder, table).value(key).toString(kNotFound);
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
    // This has to come before the table is read: it may clear nativTables, and it starts the timer
    // that later drops what is inserted below.
    const QString folder = nativBundle();
    if (folder.isEmpty())
        return key;
    return Table(State().nativTables, [&folder] { return folder; }, table).value(key).toString(key);
}

QString Localizer::nonLocalizedStringForKey(const QString& key)
{
    return nonlocalizedStringForKey(key, QString());
}

QString Localizer::nativBundle()
{
    LookupState& state = State();
    if (!state.nativFolder.isEmpty())
        return state.nativFolder;
    const QString folder = QDir(state.resourceFolder).filePath(kDevelopmentLanguage + QStringLiteral(".lproj"));
    // A failure is not remembered, so each later miss looks for the folder and logs again.
    if (!QFileInfo(folder).isDir()) {
        // The plain system log: the application's own logging may itself be what is broken.
        syslog(LOG_ERR, "Can't locate native localization(%s)", kDevelopmentLanguage.toUtf8().constData());
        return QString();
    }
    state.nativFolder = folder;
    state.nativTables.clear();
    // Held for the lifetime from loading, however often it is used meanwhile.
    NativTimer()->start(state.nativLifetime);
    return state.nativFolder;
}

void Localizer::cleanNativBundle()
{
    LookupState& state = State();
    // setResourceFolder calls this too, possibly before any timer was made.
    if (state.nativTimer)
        state.nativTimer->stop();
    state.nativFolder.clear();
    state.nativTables.clear();
}

bool Localizer::isNativBundleHeld()
{
    return !State().nativFolder.isEmpty();
}

QString Localizer::okButtonTitle()
{
    return localizedStringForKey(QStringLiteral("button-ok"));
}

QString Localizer::cancelButtonTitle()
{
    return localizedStringForKey(QStringLiteral("cancel.button"));
}

QString Localizer::yesButtonTitle()
{
    return localizedStringForKey(QStringLiteral("button-yes"));
}

QString Localizer::noButtonTitle()
{
    return localizedStringForKey(QStringLiteral("button_no"));
}

QString Localizer::dontShowAgainButtonTitle()
{
    return localizedStringForKey(QStringLiteral("button_dont-show"));
}

void Localizer::localizeMenu(QMenu* menu, const QString& name, const QString& table)
{
    if (menu)
        LocalizeActions(menu, name, table);
}

void Localizer::localizeMenu(QMenuBar* menuBar, const QString& name, const QString& table)
{
    if (menuBar)
        LocalizeActions(menuBar, name, table);
}

void Localizer::localizeMenuItem(QAction* item, const QString& name, const QString& table)
{
    if (!item || item->isSeparator())
        return;
    QMenu* submenu = item->menu();
    QString title = submenu ? submenu->title() : item->text();
    if (title.isEmpty())
        return;
    // Replaced before the key is built, so the key holds the application's name and not "Apple".
    if (title == QLatin1String("Apple"))
        title = BundleName();
    // The key comes from the title shown now, which is overwritten below. A second pass would
    // build its keys from translated titles, so menus must still carry their original titles when
    // they get here. A key found in neither language becomes the visible text itself.
    const QString key = name + QLatin1Char('_') + title;
    const QString text = localizedStringForKey(key, table);
    item->setText(text);
    if (submenu) {
        submenu->setTitle(text);
        // The whole key is handed down as the name: "MainMenu" and "File" give "MainMenu_File", to
        // which the submenu's items add their own titles.
        localizeMenu(submenu, key, table);
    }
}

void Localizer::setResourceFolder(const QString& folder)
{
    LookupState& state = State();
    state.resourceFolder = folder;
    // Both caches hold tables read from the old folder, so both must go.
    state.tables.clear();
    cleanNativBundle();
}

void Localizer::setCurrentLanguage(const QString& language)
{
    LookupState& state = State();
    state.language = language;
    // The development language's tables do not depend on the current language and stay held.
    state.tables.clear();
}

void Localizer::setNativBundleLifetime(std::chrono::milliseconds lifetime)
{
    // Takes effect at the next load; a timer already running keeps its old interval.
    State().nativLifetime = lifetime;
}
