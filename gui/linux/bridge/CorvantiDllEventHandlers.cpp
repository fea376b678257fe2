/*
 * Builds the table that maps each event name to its handler, and ends operations when their
 * "command_result" arrives. The bridge looks events up in the table on its queue and runs the
 * handlers later on the main thread. Most handlers unpack one member and pass it to the delegate;
 * command results go to the waiting operation instead.
 */
#include "bridge/CorvantiDll.h"

#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "logging/SanitizePasswords.h"


namespace {

// A handler that calls the delegate, when there still is one.
template <typename Call>
CorvantiDll::EventHandler toDelegate(Call call)
{
    // The delegate is asked for at each event, not when the table is built, since it is set later
    // and may go away at any time.
    return [call](CorvantiDll* dll, const QJsonObject& event) {
        if (CorvantiDllDelegate* delegate = dll->delegate())
            call(dll, delegate, event);
    };
}

}

QHash<QString, CorvantiDll::EventHandler> CorvantiDll::makeEventHandlers()
{
    QHash<QString, EventHandler> handlers;
    handlers.insert(CorvantiEvent_LoginRequired, toDelegate([](CorvantiDll* dll, CorvantiDllDelegate* d, const QJsonObject& e) {
        d->corvantiLoginRequired(dll, cvServerError(e));
    }));
    handlers.insert(CorvantiEvent_StatusChanged, toDelegate([](CorvantiDll* dll, CorvantiDllDelegate* d, const QJsonObject& e) {
        d->corvantiService(dll, cvEventStatus(e).toObject());
    }));
    handlers.insert(CorvantiEvent_ComputerChanged, toDelegate([](CorvantiDll* dll, CorvantiDllDelegate* d, const QJsonObject& e) {
        d->corvantiComputer(dll, cvCompInfo(e).toObject());
    }));
    // Needs no delegate, so operations still end after the delegate is gone.
    handlers.insert(CorvantiEvent_CommandResult, [](CorvantiDll* dll, const QJsonObject& e) { dll->commandResult(e); });
    handlers.insert(CorvantiEvent_MiscInfo, toDelegate([](CorvantiDll* dll, CorvantiDllDelegate* d, const QJsonObject& e) {
        d->corvantiEmailVersion(dll, cvEventEmail(e), cvServerVersion(e));
    }));
    handlers.insert(CorvantiEvent_ConnectionStatus, toDelegate([](CorvantiDll* dll, CorvantiDllDelegate* d, const QJsonObject& e) {
        d->corvantiConnection(dll, e);
    }));
    handlers.insert(CorvantiEvent_Banner, [](CorvantiDll* dll, const QJsonObject& e) {
        const QJsonValue xBanners = cvXBanners(e);
        // Banners sit two levels deep; a missing or non-object "x_banners" becomes a null value,
        // which the check below rejects.
        const QJsonValue banners = xBanners.isObject() ? cvBanners(xBanners.toObject()) : QJsonValue();
        if (!banners.isObject()) {
            CVLogError("broken `banners` event: {}", maskedLogText(e));
            return;
        }
        if (CorvantiDllDelegate* delegate = dll->delegate())
            delegate->corvantiBanners(dll, banners.toObject());
    });
    return handlers;
}

void CorvantiDll::commandResult(const QJsonObject& event)
{
    // A missing or non-numeric id becomes 0, which signalFor never files.
    const int id = cvIdCmd(event).toInt();
    // Taking removes the entry, so a second result with this id is ignored.
    const CVOperation::Ptr operation = m_activeCommands.take(id);
    // None: started by a synchronous call, or already failed.
    if (!operation)
        return;
    // Only "finished" succeeds: "timeout", for example, fails the operation with the domain
    // "timeout" and code -1.
    const QString status = cvCommandStatus(event).toString();
    if (status == CorvantiCmdStatus_Finished)
        operation->sendValue(cvResult(event));
    else
        operation->sendError(CVOperationError{status, -1, cvResult(event)});
}
