#pragma once

#include <QJsonObject>
#include <QJsonValue>

class CorvantiDll;

// What the bridge tells the application about the library's events, on the main thread. The
// implementer is a QObject (the bridge holds it weakly and calls nothing once it is gone).
class CorvantiDllDelegate
{
public:
    virtual ~CorvantiDllDelegate() = default;

    // "login_required"; serverError is undefined when the event has none.
    virtual void corvantiLoginRequired(CorvantiDll* dll, const QJsonValue& serverError) = 0;
    // "status_changed": the "status" dictionary.
    virtual void corvantiService(CorvantiDll* dll, const QJsonObject& status) = 0;
    // "computer_changed": the "comp_info" dictionary.
    virtual void corvantiComputer(CorvantiDll* dll, const QJsonObject& compInfo) = 0;
    // "misc_info".
    virtual void corvantiEmailVersion(CorvantiDll* dll, const QJsonValue& email, const QJsonValue& serverVersion) = 0;
    // "connection_status": the whole event.
    virtual void corvantiConnection(CorvantiDll* dll, const QJsonObject& event) = 0;
    // "banner": the "banners" dictionary inside "x_banners".
    virtual void corvantiBanners(CorvantiDll* dll, const QJsonObject& banners) = 0;
    // A long batch goes over several turns of the event loop: true when the bridge leaves
    // events of it for a later turn, false once it has handed over every event waiting. Work
    // that the whole batch asks for (a reload of every row) can wait for its end.
    virtual void corvantiEventsWaiting(CorvantiDll* dll, bool waiting)
    {
        (void)dll;
        (void)waiting;
    }
};
