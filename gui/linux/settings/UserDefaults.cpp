/*
 * Answers reads from QSettings first and from the registered map second, and announces changes of
 * that combined answer. Each mutation follows one pattern: take the effective value, change the
 * storage or the map, then let announceIfChanged compare. A change of the watched file leads to
 * reloadStorage, which does the same for edits from outside.
 */
#include "settings/UserDefaults.h"

#include "settings/WatchedFile.h"

#include "Platform/InfoDictionary.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

#include <json/value.h>

namespace {

QString BundleIdentifier()
{
    Json::Value info;
    // The fallback covers a failed load as well as an identifier that is missing or not a string.
    if (!corvanti::Platform::LoadEmbeddedInfo(info) || !info["CFBundleIdentifier"].isString())
        return QStringLiteral("com.norwyn.corvanti");
    return QString::fromStdString(info["CFBundleIdentifier"].asString());
}

} // namespace

// The storage must not be null. m_storage is declared before m_storageFile and so is set first, as
// the watched path is read from it.
UserDefaults::UserDefaults(std::unique_ptr<QSettings> storage, QObject* parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_storageFile(new WatchedFile(m_storage->fileName(), this))
{
    connect(m_storageFile, &WatchedFile::changed, this, &UserDefaults::reloadStorage);
}

// Defined here because unique_ptr needs the complete QSettings type to delete it.
UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    // One file, "~/.config/com.norwyn.corvanti.ini", named after the bundle as the platform's
    // preferences are. Owned by the application object so that it goes before Qt does.
    static QPointer<UserDefaults> instance;
    // The QPointer turns null once the application object has deleted the instance.
    if (!instance) {
        instance = new UserDefaults(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, BundleIdentifier()),
                                    QCoreApplication::instance());
    }
    return *instance;
}

void UserDefaults::registerDefaults(const QVariantMap& initialValues)
{
    // Taken before any insertion; a key with a stored value compares equal afterwards and is not
    // announced.
    QVariantMap before;
    for (auto it = initialValues.begin(); it != initialValues.end(); ++it)
        before.insert(it.key(), valueForKey(it.key()));
    for (auto it = initialValues.begin(); it != initialValues.end(); ++it)
        m_registered.insert(it.key(), it.value());
    for (auto it = before.begin(); it != before.end(); ++it)
        announceIfChanged(it.key(), it.value());
}

QVariant UserDefaults::valueForKey(const QString& key) const
{
    const QVariant stored = m_storage->value(key);
    return stored.isValid() ? stored : m_registered.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    return valueForKey(key).toString();
}

int UserDefaults::integerForKey(const QString& key) const
{
    // Stored values come back as text; "5000" and 5000 read alike, anything else as 0.
    return valueForKey(key).toInt();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return valueForKey(key).toDouble();
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return valueForKey(key).toBool();
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    // With 5 registered and nothing stored, setting 5 stores it but emits nothing, as the
    // effective value stays the same.
    const QVariant before = valueForKey(key);
    m_storage->setValue(key, value);
    announceIfChanged(key, before);
}

void UserDefaults::removeValueForKey(const QString& key)
{
    // Removal uncovers the registered value: with 7 stored over a registered 5, observers receive
    // 5.
    const QVariant before = valueForKey(key);
    m_storage->remove(key);
    announceIfChanged(key, before);
}

void UserDefaults::observe(const QString& key, QObject* observer, std::function<void(const QVariant&)> handler)
{
    // The observer is the connection's context: Qt drops the connection when it goes.
    connect(this, &UserDefaults::valueChanged, observer, [key, handler](const QString& changed, const QVariant& value) {
        if (changed == key)
            handler(value);
    });
    // The connection already exists, so a handler that changes its own key is entered again.
    handler(valueForKey(key));
}

QString UserDefaults::storagePath() const
{
    return m_storage->fileName();
}

void UserDefaults::reloadStorage()
{
    QVariantMap before;
    for (const QString& key : m_storage->allKeys() + m_registered.keys())
        before.insert(key, valueForKey(key));
    // sync() merges in what others wrote, so the snapshot has to be complete before it.
    m_storage->sync();
    // Keys that are new in the file had no value before; the invalid QVariant makes them count as
    // changed.
    for (const QString& key : m_storage->allKeys()) {
        if (!before.contains(key))
            before.insert(key, QVariant());
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        announceIfChanged(it.key(), it.value());
}

void UserDefaults::announceIfChanged(const QString& key, const QVariant& before)
{
    // For a removed key without a registered value this is an invalid QVariant, and that is what
    // observers get.
    const QVariant after = valueForKey(key);
    if (after != before)
        emit valueChanged(key, after);
}
