#pragma once

#include "bridge/CVOperation.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

class CVProgressIndicator;

// A handler of one result code; it gets the result, undefined when there is none.
using CVResultHandler = std::function<void(const QJsonValue& result)>;
using CVResultHandlers = QHash<QString, CVResultHandler>;

// What the runner needs of a page: its running state, its red notice, and the object whose
// life bounds every callback and posted handler.
class CVOperationHost
{
public:
    virtual ~CVOperationHost() = default;
    virtual void startOperation(const QString& name, CVProgressIndicator* progress) = 0;
    virtual void stopOperation() = 0;
    virtual void notifyError(const QString& text) = 0;
    virtual QObject* operationContext() = 0;
};

// Runs one bridge operation for a page: the page runs from the start until the outcome, and
// the result code chooses a handler, which runs after the page stopped. Main thread only.
class CVOperationRunner
{
public:
    CVOperationRunner() = delete;

    // The general runner: next gets the value; error gets the error after the page stopped.
    static void run(CVOperationHost& host, const QString& name, CVProgressIndicator* progress,
                    const CVOperation::Ptr& operation, CVOperation::OnValue next, CVOperation::OnError error);

    // Routes a finished command by its result's "error", one that did not finish (code -1)
    // by the error's domain; the caller's handlers replace the defaults of the same code.
    static void run(CVOperationHost& host, const QString& name, CVProgressIndicator* progress,
                    const CVOperation::Ptr& operation, const CVResultHandlers& handlers);

    // "timeout" and "http_connection_error": a warning line and a red notice each.
    static CVResultHandlers defaultHandlers(CVOperationHost& host, const QString& name);
};
