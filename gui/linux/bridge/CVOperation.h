#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct CVOperationError
{
    QString domain;
    int code = -1;
    QJsonValue info{QJsonValue::Undefined};  // undefined: no info
};

// A lazily started asynchronous operation whose one outcome (a value followed by completion,
// or an error) is replayed to every observer, also to one that comes after it. Used on the
// main thread only: the start, the outcome and every observer callback run there.
class CVOperation : public std::enable_shared_from_this<CVOperation>
{
public:
    using Ptr = std::shared_ptr<CVOperation>;
    using Start = std::function<void(const Ptr& operation)>;
    using OnValue = std::function<void(const QJsonValue& value)>;
    using OnError = std::function<void(const CVOperationError& error)>;
    using OnCompleted = std::function<void()>;

    // start runs at most once, posted to the main thread after the first subscription; it
    // ends the operation through sendValue or sendError, then or later.
    static Ptr create(Start start);

    // The callbacks never run inside this call, and never after context is destroyed.
    // onValue receives an undefined value when the result is absent.
    void subscribe(QObject* context, OnValue onValue, OnError onError = {}, OnCompleted onCompleted = {});

    // The outcome; only the first of the two counts.
    void sendValue(const QJsonValue& value);
    void sendError(const CVOperationError& error);

    bool started() const { return m_started; }
    bool finished() const { return m_outcome.has_value(); }

    CVOperation(const CVOperation&) = delete;
    CVOperation& operator=(const CVOperation&) = delete;

private:
    struct Observer
    {
        QPointer<QObject> context;
        bool guarded = false;  // false when subscribed without a context
        OnValue onValue;
        OnError onError;
        OnCompleted onCompleted;

        bool alive() const { return !guarded || !context.isNull(); }
    };

    struct Outcome
    {
        std::optional<QJsonValue> value;  // set on success
        CVOperationError error;
    };

    explicit CVOperation(Start start);
    void runStart();
    void finish(Outcome outcome);
    static void deliver(const Observer& observer, const Outcome& outcome);

    Start m_start;
    bool m_startPosted = false;
    bool m_started = false;
    std::optional<Outcome> m_outcome;
    std::vector<Observer> m_observers;
};
