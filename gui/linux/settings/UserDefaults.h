#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class QSettings;
class WatchedFile;

// The user's preferences: values stored in QSettings, over a registration domain of initial
// values that is never stored. QSettings tells nobody about changes, so every change made here
// is announced, and so is every change that somebody else makes to the stored file while the
// program runs (the file is watched); observers follow one key each.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // Takes the storage; tests pass a QSettings on a scratch file.
    explicit UserDefaults(std::unique_ptr<QSettings> storage, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The application's defaults: organisation "com.norwyn.corvanti" (the information
    // dictionary's "CFBundleIdentifier"), made on first use on the main thread
    // and owned by the application object.
    static UserDefaults& standard();

    // Initial values for keys that hold no stored value; a later call adds to and replaces
    // earlier registrations.
    void registerDefaults(const QVariantMap& initialValues);

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant valueForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    int integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void removeValueForKey(const QString& key);

    // Calls handler at once with the key's value and then whenever it changes, until observer
    // (or these defaults) is destroyed.
    void observe(const QString& key, QObject* observer, std::function<void(const QVariant&)> handler);

    QString storagePath() const;

signals:
    // Emitted when the value that valueForKey gives has changed.
    void valueChanged(const QString& key, const QVariant& value);

private:
    void announceIfChanged(const QString& key, const QVariant& before);
    // Reads the stored file again and announces what it changed.
    void reloadStorage();

    std::unique_ptr<QSettings> m_storage;
    QVariantMap m_registered;
    WatchedFile* m_storageFile;
};
