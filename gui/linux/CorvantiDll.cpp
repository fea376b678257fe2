#include "CorvantiDll.h"

#include "CVJson.h"
#include "CorvantiKeys.h"
#include "GuiLog.h"
#include "SanitizePasswords.h"
#include "ThreadCheckerHandOver.h"

#include <QCoreApplication>
#include <QEvent>

#include <mutex>
#include <string>

std::atomic<CorvantiDll*> CorvantiDll::s_pumped{nullptr};

namespace {

// One walked event on its way to the main thread. Qt deletes it there after delivery, or when
// the bridge goes first.
struct WalkedEvent : QEvent
{
    WalkedEvent(const CorvantiDll::EventHandler* h, QJsonObject e)
        : QEvent(walkedType())
        , handler(h)
        , event(std::move(e))
    {
    }
    ~WalkedEvent() override { handOverAcquire(this); }

    static QEvent::Type walkedType()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    // The table never changes, so its entries stay where they are.
    const CorvantiDll::EventHandler* handler;
    QJsonObject event;
};

const char* const kQueueLabel = "com.norwyn.corvanti.ui.dll_events";

}

CorvantiDll* CorvantiDll::instance()
{
    static CorvantiDll* dll = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        dll = new CorvantiDll(corvantiLibraryApi());
        dll->m_api.InitCorvantiLib();
    });
    return dll;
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

std::optional<QJsonArray> CorvantiDll::allEvents()
{
    const char* text = nullptr;
    if (m_api.CV_GetEvents(-1, &text) == 0)
        return std::nullopt;
    return fromOwnedJson<QJsonArray>(text, "allEvents");
}

void CorvantiDll::handleEvents(std::optional<QJsonArray> events)
{
    if (!events || events->isEmpty())
        return;
    m_queue.async([this, batch = std::move(*events)] { walk(batch); });
}

void CorvantiDll::walk(const QJsonArray& events)
{
    for (const QJsonValue& element : events) {
        const QJsonObject event = element.toObject();
        CVLogInfo("{}", maskedLogText(event));
        const auto found = m_eventHandlers.constFind(cvEvent(event).toString());
        if (found == m_eventHandlers.constEnd()) {
            CVLogError("unknown event: {}", maskedLogText(event));
            continue;
        }
        // Posted one by one from this one thread, so handlers run in the library's order,
        // across batches too.
        auto* posted = new WalkedEvent(&found.value(), event);
        handOverRelease(posted);
        QCoreApplication::postEvent(this, posted);
    }
}

void CorvantiDll::customEvent(QEvent* event)
{
    handOverAcquire(event);
    if (event->type() != WalkedEvent::walkedType())
        return;
    auto* walked = static_cast<WalkedEvent*>(event);
    if (!m_stopped)
        (*walked->handler)(this, walked->event);
}
