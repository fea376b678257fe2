#include "bridge/CorvantiDll.h"

#include "bridge/CVJson.h"
#include "bridge/CorvantiKeys.h"
#include "logging/GuiLog.h"
#include "bridge/JsonArraySlices.h"
#include "logging/SanitizePasswords.h"
#include "threads/ThreadCheckerHandOver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>
#include <string>

std::atomic<CorvantiDll*> CorvantiDll::s_pumped{nullptr};

namespace {

// The walked events of one batch on their way to the main thread, each with its handler. Qt
// deletes it there after delivery, or when the bridge goes first.
struct WalkedEvent : QEvent
{
    WalkedEvent()
        : QEvent(walkedType())
    {
    }
    ~WalkedEvent() override { handOverAcquire(this); }

    static QEvent::Type walkedType()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    // The table never changes, so its entries stay where they are.
    std::vector<std::pair<const CorvantiDll::EventHandler*, QJsonObject>> handled;
};

const char* const kQueueLabel = "com.norwyn.corvanti.ui.dll_events";

// The rest of a long batch, handled in a later turn of the main thread's event loop.
QEvent::Type continuationType()
{
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}
// What the walked events' handlers may take of one turn: at least this many events, then
// until this share of a frame has passed.
constexpr int kEventsPerTurnAtLeast = 64;
constexpr qint64 kTurnShareMs = 16;

}

namespace {

// The process's own bridge over the real library, once made.
std::atomic<CorvantiDll*> processBridge{nullptr};

}

CorvantiDll* CorvantiDll::instance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto* dll = new CorvantiDll(corvantiLibraryApi());
        dll->m_api.InitCorvantiLib();
        processBridge = dll;
    });
    return processBridge;
}

CorvantiDll::CorvantiDll(const CorvantiApi& api, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_eventHandlers(makeEventHandlers())
    , m_queue(kQueueLabel)
{
}

CorvantiDll::~CorvantiDll()
{
    if (m_registered && !m_stopped)
        stop();
    // No walk may post to this object once it is being destroyed.
    m_queue.stop();
}

void CorvantiDll::start(QObject* delegateObject, CorvantiDllDelegate* delegate)
{
    m_delegateObject = delegateObject;
    m_delegate = delegate;
    m_registered = true;
    s_pumped = this;
    m_api.CV_EnableEventsQueue(1);
    m_api.CV_SetEventCallback(&corvanti_dll_callback);
    if (this == processBridge.load()) {
        // A process that ends through exit() without the application's own termination (Qt
        // does so when the display goes away) stops the library's threads before what they
        // use is cleaned up. Registered once the library has started, so that this runs
        // before the TLS library's own clean-up at exit.
        static std::once_flag once;
        std::call_once(once, [] { std::atexit([] { processBridge.load()->stop(); }); });
    }
}

void CorvantiDll::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    CorvantiDll* pumped = this;
    s_pumped.compare_exchange_strong(pumped, nullptr);
    // Returns once the library's thread has ended, so no callback is running any more; then
    // the queue's last walk is waited for and what it has not begun is dropped.
    m_api.DeinitCorvantiLib();
    m_queue.stop();
}

bool CorvantiDll::started() const
{
    return !m_delegateObject.isNull();
}

CorvantiDllDelegate* CorvantiDll::delegate() const
{
    return m_delegateObject.isNull() ? nullptr : m_delegate;
}

void corvanti_dll_callback()
{
    // The library holds its callback lock here: pull, parse and post, nothing else.
    if (CorvantiDll* dll = CorvantiDll::s_pumped.load())
        dll->handleEvents(dll->allEvents());
}

std::optional<CorvantiDll::PulledEvents> CorvantiDll::allEvents()
{
    const char* text = nullptr;
    if (m_api.CV_GetEvents(-1, &text) == 0)
        return std::nullopt;
    std::string copy = text ? text : "";
    std::optional<QJsonArray> events = fromOwnedJson<QJsonArray>(text, "allEvents");
    if (!events)
        return std::nullopt;
    return PulledEvents{std::move(*events), std::move(copy)};
}

void CorvantiDll::handleEvents(std::optional<PulledEvents> pulled)
{
    if (!pulled || pulled->events.isEmpty())
        return;
    m_queue.async([this, batch = std::move(*pulled)] { walk(batch); });
}

void CorvantiDll::walk(const PulledEvents& pulled)
{
    const QJsonArray& events = pulled.events;
    // Each event's own text from the library serves as its log line when nothing in it is
    // secret, which spares writing every event as JSON again.
    std::vector<std::string_view> texts = jsonArraySlices(pulled.text);
    if (texts.size() != size_t(events.size()))
        texts.assign(size_t(events.size()), std::string_view());
    auto* posted = new WalkedEvent;
    posted->handled.reserve(size_t(events.size()));
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QJsonObject event = events[i].toObject();
        if (GuiLogEnabled(GuiLogInfo))
            CVLogInfo("{}", eventLogText(texts[size_t(i)], event));
        const auto found = m_eventHandlers.constFind(cvEvent(event).toString());
        if (found == m_eventHandlers.constEnd()) {
            CVLogError("unknown event: {}", maskedLogText(event));
            continue;
        }
        posted->handled.emplace_back(&found.value(), event);
    }
    // One post per batch, from this one thread: handlers run in the library's order, across
    // batches too, and the main thread is woken once per batch.
    if (posted->handled.empty()) {
        delete posted;
        return;
    }
    postAcrossThreads(this, posted);
}

void CorvantiDll::customEvent(QEvent* event)
{
    handOverAcquire(event);
    if (event->type() == WalkedEvent::walkedType()) {
        for (auto& handled : static_cast<WalkedEvent*>(event)->handled)
            m_waitingEvents.push_back(std::move(handled));
    } else if (event->type() == continuationType()) {
        m_continuationPosted = false;
    } else {
        return;
    }
    handleWaitingEvents();
}

void CorvantiDll::handleWaitingEvents()
{
    QElapsedTimer turn;
    turn.start();
    for (int handled = 0; !m_waitingEvents.empty(); ++handled) {
        // A handler may stop the bridge (the application quitting); nothing runs after that.
        if (m_stopped) {
            m_waitingEvents.clear();
            tellEventsWaiting(false);
            return;
        }
        if (handled >= kEventsPerTurnAtLeast && turn.elapsed() >= kTurnShareMs) {
            if (!std::exchange(m_continuationPosted, true))
                QCoreApplication::postEvent(this, new QEvent(continuationType()));
            tellEventsWaiting(true);
            return;
        }
        // Taken off first: a handler that runs a nested event loop lets the next ones run there.
        const auto [handler, event] = std::move(m_waitingEvents.front());
        m_waitingEvents.pop_front();
        (*handler)(this, event);
    }
    tellEventsWaiting(false);
}

void CorvantiDll::tellEventsWaiting(bool waiting)
{
    if (std::exchange(m_eventsLeftWaiting, waiting) == waiting)
        return;
    if (CorvantiDllDelegate* told = delegate())
        told->corvantiEventsWaiting(this, waiting);
}
