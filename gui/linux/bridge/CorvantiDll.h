#pragma once

#include "bridge/CVOperation.h"
#include "bridge/CorvantiApi.h"
#include "threads/SerialQueue.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "bridge/CorvantiDllDelegate.h"

#include <type_traits>

// The library's event callback; runs on the library's thread, only pulls and posts.
void corvanti_dll_callback();

// The one way from the application to the control library. The library's events reach the
// main thread as delegate calls, in the order the library queued them; each asynchronous
// function becomes a CVOperation that ends with its "command_result". Lives on the main
// thread, where every call but the event pump is made.
class CorvantiDll : public QObject
{
public:
    using EventHandler = std::function<void(CorvantiDll* dll, const QJsonObject& event)>;

    // The process's bridge over the real library: made on first use, then InitCorvantiLib.
    static CorvantiDll* instance();

    // A bridge over another library table (tests). It does not call InitCorvantiLib.
    explicit CorvantiDll(const CorvantiApi& api, QObject* parent = nullptr);
    ~CorvantiDll() override;

    // delegate (a QObject that implements CorvantiDllDelegate) is held weakly. Turns the
    // library's event queue on and registers the event callback; the first of these calls
    // starts the library on this thread.
    template <typename Delegate>
    void startWithDelegate(Delegate* delegate)
    {
        static_assert(std::is_base_of_v<QObject, Delegate> && std::is_base_of_v<CorvantiDllDelegate, Delegate>,
                      "the delegate is a QObject that implements CorvantiDllDelegate");
        start(delegate, delegate);
    }
    // Unregisters the pump, stops the library (DeinitCorvantiLib) and the event queue. Events
    // pulled but not yet handled are dropped; waiting operations stay unfinished.
    void stop();
    // True while a delegate is set.
    bool started() const;
    // The delegate, or null once it is gone.
    CorvantiDllDelegate* delegate() const;

    CVOperation::Ptr connectDevice(const QString& device, const QString& computer,
                                   const std::optional<QJsonObject>& parameters = std::nullopt);
    CVOperation::Ptr disconnectDevice(const QString& device, const QString& computer);
    CVOperation::Ptr forgetDevice(const QString& device, const QString& computer);
    CVOperation::Ptr setDescription(const QString& description, const QString& device, const QString& computer);
    CVOperation::Ptr lock(bool lock, const QString& device, const QString& computer);
    CVOperation::Ptr changeParameters(const QJsonObject& parameters, const QString& device, const QString& computer);
    CVOperation::Ptr setNameForSerialPort(const QString& name, const QString& port, const QString& computer);
    CVOperation::Ptr setNameForComputer(const QString& name, const QString& computer);
    CVOperation::Ptr logoutComputer(const QString& computer);
    CVOperation::Ptr loginWithEmail(const QString& email, const QString& password);
    CVOperation::Ptr resetAllComputersWithEmail(const QString& email, const QString& password);
    CVOperation::Ptr addInvite(const QString& email, const QString& device, const QString& computer);
    CVOperation::Ptr deleteInvite(const QString& invite);
    CVOperation::Ptr acceptInvite(const QString& invite);

    // An operation whose start makes the C call and returns its command id (0: not started).
    CVOperation::Ptr signalFor(std::function<int()> start);
    // Fails every waiting operation with the domain "offline".
    void cancelAsyncSignals();

    // Blocking calls into the library.
    // waitMs: how long the library may wait for the local service's report (its default when
    // below 1); nothing while the service has reported none.
    std::optional<QJsonObject> proxySettings(int waitMs = -1);
    bool setProxySettings(const QJsonObject& settings);
    std::optional<QJsonObject> defaultConnnectionParameters();
    bool setDefaultConnectionParameters(const QJsonObject& parameters);

    const CorvantiApi& api() const { return m_api; }

private:
    friend class CorvantiDllTestAccess;
    friend void corvanti_dll_callback();

    void start(QObject* delegateObject, CorvantiDllDelegate* delegate);
    static QHash<QString, EventHandler> makeEventHandlers();
    void commandResult(const QJsonObject& event);

    // Event pump: library thread -> queue -> main thread.
    // A pulled batch: the events and the library's text of them, for the log lines.
    struct PulledEvents
    {
        QJsonArray events;
        std::string text;
    };
    std::optional<PulledEvents> allEvents();
    void handleEvents(std::optional<PulledEvents> pulled);
    void walk(const PulledEvents& pulled);
    void customEvent(QEvent* event) override;
    // Runs the handlers of the walked events waiting, in the library's order. A batch of
    // thousands (as many computers in one write) would hold the main thread for all of them:
    // after a share of the turn the rest waits for the next turn, still ahead of later batches.
    void handleWaitingEvents();
    // Tells the delegate when events start or stop waiting for a later turn.
    void tellEventsWaiting(bool waiting);

    // The bridge whose pump the library's callback feeds; set while started.
    static std::atomic<CorvantiDll*> s_pumped;

    const CorvantiApi m_api;
    const QHash<QString, EventHandler> m_eventHandlers;
    QHash<int, CVOperation::Ptr> m_activeCommands;
    QPointer<QObject> m_delegateObject;
    CorvantiDllDelegate* m_delegate = nullptr;
    bool m_registered = false;
    bool m_stopped = false;
    std::deque<std::pair<const EventHandler*, QJsonObject>> m_waitingEvents;
    bool m_continuationPosted = false;
    bool m_eventsLeftWaiting = false;
    SerialQueue m_queue;
};
