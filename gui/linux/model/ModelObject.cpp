/*
 * Delivers change notices by key. Both changeValueForKey() forms end in announce(), which emits
 * valueChanged for the key, then for the keys derived from it, and tells the watcher last.
 * observe() and followKeys() are filters over that one signal: their lambdas run for each
 * announced key and compare it themselves. The derived keys come from the virtual
 * keyDependencies(), so a subclass extends the chain by returning its own table.
 */
#include "model/ModelObject.h"

#include <QMetaMethod>
#include <QPointer>

ModelObject::ModelObject(QObject* parent)
    : QObject(parent)
{
}

void ModelObject::changeValueForKey(const QString& key, const std::function<void()>& update)
{
    // Storage changes before the announcement, because observers are handed just the key and read
    // the value back from the object.
    update();
    announce(key);
}

void ModelObject::changeValueForKey(const QString& key)
{
    announce(key);
}

QMetaObject::Connection ModelObject::observe(const QString& key, const QObject* context, std::function<void()> callback,
                                             ObserveStart start)
{
    // The first call comes before the connection exists, so a change the callback itself makes
    // here does not call it again. It also has to precede the move of the callback into the
    // lambda.
    if (start == ObserveStart::Now)
        callback();
    return connect(this, &ModelObject::valueChanged, context, [key, callback = std::move(callback)](const QString& changed) {
        if (changed == key)
            callback();
    });
}

ModelObject::KeyDependencies ModelObject::dependenciesFrom(std::initializer_list<std::pair<QString, QStringList>> derived)
{
    KeyDependencies table;
    for (const auto& [derivedKey, keys] : derived) {
        for (const QString& key : keys)
            table[key].append(derivedKey);
    }
    return table;
}

const ModelObject::KeyDependencies& ModelObject::keyDependencies() const
{
    static const KeyDependencies none;
    return none;
}

QMetaObject::Connection ModelObject::followKeys(const ModelObject* target, const QString& path, const QStringList& keys)
{
    if (!target)
        return {};
    // The full paths are built once, so an announcement costs one look-up: path "node" and key
    // "online" are stored as online -> "node.online".
    QHash<QString, QString> paths;
    for (const QString& key : keys)
        paths.insert(key, path + QLatin1Char('.') + key);
    return connect(target, &ModelObject::valueChanged, this, [this, paths](const QString& changed) {
        const auto found = paths.constFind(changed);
        if (found != paths.constEnd())
            announce(*found);
    });
}

void ModelObject::announce(const QString& key)
{
    // Most model objects have no observer at all; skip the dependency walk for them.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ModelObject::valueChanged);
    if (isSignalConnected(signal)) {
        // An observer may drop the last reference to this object while it is told.
        const QPointer<ModelObject> alive(this);
        emitWithDerivedKeys(key, alive);
        // m_watcher is a member and cannot be read once an observer has destroyed the object.
        if (!alive)
            return;
    }
    if (m_watcher)
        m_watcher->modelObjectChanged(this);
}

void ModelObject::emitWithDerivedKeys(const QString& key, const QPointer<ModelObject>& alive)
{
    emit valueChanged(key);

    // Most keys have no derived key: no lists are made for them.
    const KeyDependencies& dependencies = keyDependencies();
    const auto direct = dependencies.constFind(key);
    if (direct == dependencies.constEnd())
        return;
    // Breadth-first walk along the table. The list of announced keys sends a key reached by two
    // ways once and ends a cycle. For a Node, "online" leaves status and image pending, in that
    // order, and what depends on those would queue behind them.
    QStringList announced{key};
    QStringList pending = *direct;
    while (!pending.isEmpty()) {
        const QString derived = pending.takeFirst();
        if (announced.contains(derived))
            continue;
        announced.append(derived);
        if (!alive)
            return;
        emit valueChanged(derived);
        pending.append(dependencies.value(derived));
    }
}
