#include "bridge/CVOperation.h"

#include <QCoreApplication>
#include <QMetaObject>

CVOperation::CVOperation(Start start)
    : m_start(std::move(start))
{
}

CVOperation::Ptr CVOperation::create(Start start)
{
    return Ptr(new CVOperation(std::move(start)));
}

void CVOperation::subscribe(QObject* context, OnValue onValue, OnError onError, OnCompleted onCompleted)
{
    Observer observer{context, context != nullptr, std::move(onValue), std::move(onError), std::move(onCompleted)};

    if (m_outcome) {
        // Replayed later, so that no callback runs inside subscribe.
        QObject* guard = context ? context : QCoreApplication::instance();
        QMetaObject::invokeMethod(
            guard, [observer = std::move(observer), outcome = *m_outcome] { deliver(observer, outcome); },
            Qt::QueuedConnection);
        return;
    }

    m_observers.push_back(std::move(observer));
    if (!m_startPosted) {
        m_startPosted = true;
        // The posted call keeps the operation alive until it has started.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this()] { self->runStart(); }, Qt::QueuedConnection);
    }
}

void CVOperation::runStart()
{
    if (m_started)
        return;
    m_started = true;
    Start start = std::move(m_start);
    m_start = nullptr;
    if (start)
        start(shared_from_this());
}

void CVOperation::sendValue(const QJsonValue& value)
{
    finish(Outcome{value, {}});
}

void CVOperation::sendError(const CVOperationError& error)
{
    finish(Outcome{std::nullopt, error});
}

void CVOperation::finish(Outcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = std::move(outcome);
    // A callback may subscribe again or destroy another observer's context: work on a copy
    // that is taken after the outcome is set, and check each context just before its call.
    const std::vector<Observer> observers = std::move(m_observers);
    m_observers.clear();
    const Outcome delivered = *m_outcome;
    for (const Observer& observer : observers)
        deliver(observer, delivered);
}

void CVOperation::deliver(const Observer& observer, const Outcome& outcome)
{
    if (outcome.value) {
        if (observer.alive() && observer.onValue)
            observer.onValue(*outcome.value);
        if (observer.alive() && observer.onCompleted)
            observer.onCompleted();
    } else if (observer.alive() && observer.onError) {
        observer.onError(outcome.error);
    }
}
