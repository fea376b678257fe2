#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class ModelObject;

// Told of every announcement of the objects it watches, without a connection for each: what
// follows thousands of objects (the rows of the devices outline) costs a pointer per object.
class ModelObjectWatcher
{
public:
    // After the announcement's observers; once per announcement, derived keys included.
    virtual void modelObjectChanged(ModelObject* object) = 0;

protected:
    ~ModelObjectWatcher() = default;
};

// Base of every model object: each property is observable by its key. A stored property
// announces its key when set; a derived property declares the keys it depends on, and a change
// of any of them announces the derived key as well (once per change, after the key itself).
// Keys of an object reached through a reference ("node.online") are forwarded by the owner with
// followKeys(). Main thread only.
class ModelObject : public QObject
{
    Q_OBJECT

public:
    enum class ObserveStart { Later, Now };

    explicit ModelObject(QObject* parent = nullptr);

    // Runs the update (which changes storage without announcing anything), then announces the
    // key once: observers see one notification per grouped change.
    void changeValueForKey(const QString& key, const std::function<void()>& update);
    // Tells the key's observers to read the value again.
    void changeValueForKey(const QString& key);

    // Calls the callback at every change of the key (and at once with ObserveStart::Now). The
    // observation ends when either this object or the context is destroyed.
    QMetaObject::Connection observe(const QString& key, const QObject* context, std::function<void()> callback,
                                    ObserveStart start = ObserveStart::Later);

    // The object's one watcher (nullptr: none); a watcher sets none here before it goes.
    void setWatcher(ModelObjectWatcher* watcher) { m_watcher = watcher; }
    ModelObjectWatcher* watcher() const { return m_watcher; }

signals:
    void valueChanged(const QString& key);

protected:
    // Key -> the derived keys that depend on it (directly; announcing follows the chain).
    using KeyDependencies = QHash<QString, QStringList>;
    // Builds the table above from "derived key -> keys it depends on".
    static KeyDependencies dependenciesFrom(std::initializer_list<std::pair<QString, QStringList>> derived);
    // The class's table, built once per class; none by default.
    virtual const KeyDependencies& keyDependencies() const;

    // Announces "<path>.<key>" on this object whenever the target announces one of the keys,
    // for as long as both objects live. Call it again when the reference changes.
    QMetaObject::Connection followKeys(const ModelObject* target, const QString& path, const QStringList& keys);

private:
    void announce(const QString& key);
    void emitWithDerivedKeys(const QString& key, const QPointer<ModelObject>& alive);

    ModelObjectWatcher* m_watcher = nullptr;
};
