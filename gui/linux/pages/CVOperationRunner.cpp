#include "pages/CVOperationRunner.h"

#include "logging/GuiLog.h"
#include "text/Localizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace {

QString ResultText(const QJsonValue& result)
{
    if (result.isObject())
        return QString::fromUtf8(QJsonDocument(result.toObject()).toJson(QJsonDocument::Compact));
    if (result.isArray())
        return QString::fromUtf8(QJsonDocument(result.toArray()).toJson(QJsonDocument::Compact));
    if (result.isUndefined() || result.isNull())
        return QStringLiteral("(null)");
    return result.toVariant().toString();
}

void NotifyOperationError(CVOperationHost& host)
{
    host.notifyError(Localizer::localizedStringForKey(QStringLiteral("https-operation-error")));
}

} // namespace

void CVOperationRunner::run(CVOperationHost& host, const QString& name, CVProgressIndicator* progress,
                            const CVOperation::Ptr& operation, CVOperation::OnValue next, CVOperation::OnError error)
{
    host.startOperation(name, progress);
    CVOperationHost* page = &host;
    // The context ends every callback with the page.
    operation->subscribe(
        host.operationContext(),
        [next = std::move(next)](const QJsonValue& value) {
            if (next)
                next(value);
        },
        [page, error = std::move(error)](const CVOperationError& failure) {
            page->stopOperation();
            if (error)
                error(failure);
        },
        [page] { page->stopOperation(); });
}

void CVOperationRunner::run(CVOperationHost& host, const QString& name, CVProgressIndicator* progress,
                            const CVOperation::Ptr& operation, const CVResultHandlers& handlers)
{
    CVResultHandlers table = defaultHandlers(host, name);
    for (auto it = handlers.cbegin(); it != handlers.cend(); ++it)
        table.insert(it.key(), it.value());

    CVOperationHost* page = &host;
    auto route = [page, name, table](const QJsonValue& code, const QJsonValue& result) {
        const auto found = code.isString() ? table.constFind(code.toString()) : table.constEnd();
        if (found == table.constEnd()) {
            CVLogWarning("corvanti operation `{}` response is not handled: {}", name, ResultText(result));
            NotifyOperationError(*page);
            return;
        }
        // Posted: the handler runs after this call returned, so after the page stopped.
        QMetaObject::invokeMethod(page->operationContext(), [handler = found.value(), result] { handler(result); },
                                  Qt::QueuedConnection);
    };

    run(host, name, progress, operation,
        [route](const QJsonValue& value) { route(value.toObject().value(QStringLiteral("error")), value); },
        [route](const CVOperationError& error) {
            // Any other code: the page has stopped and that is all.
            if (error.code == -1)
                route(QJsonValue(error.domain), error.info);
        });
}

CVResultHandlers CVOperationRunner::defaultHandlers(CVOperationHost& host, const QString& name)
{
    CVOperationHost* page = &host;
    return {
        {QStringLiteral("timeout"),
         [page, name](const QJsonValue&) {
             CVLogWarning("`{}` timout", name);
             page->notifyError(Localizer::localizedStringForKey(QStringLiteral("https-connection-timeout")));
         }},
        {QStringLiteral("http_connection_error"),
         [page, name](const QJsonValue&) {
             CVLogWarning("`{}` connection error", name);
             page->notifyError(Localizer::localizedStringForKey(QStringLiteral("https-connnection-error")));
         }},
    };
}
