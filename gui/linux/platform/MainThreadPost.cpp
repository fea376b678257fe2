#include "platform/MainThreadPost.h"

#include "threads/ThreadCheckerHandOver.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

struct WorkEvent : QEvent
{
    explicit WorkEvent(std::function<void()> work)
        : QEvent(workType())
        , work(std::move(work))
    {
    }
    ~WorkEvent() override { handOverAcquire(this); }

    static QEvent::Type workType()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    std::function<void()> work;
};

// Lives in the main thread and runs the work of the events posted to it.
class MainThreadReceiver : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() != WorkEvent::workType())
            return QObject::event(event);
        handOverAcquire(event);
        static_cast<WorkEvent*>(event)->work();
        return true;
    }
};

QObject* receiver()
{
    // Made by whichever thread posts first, then handed to the main thread.
    static QObject* const made = [] {
        auto* object = new MainThreadReceiver;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return made;
}

} // namespace

void postToMainThread(std::function<void()> work)
{
    auto* event = new WorkEvent(std::move(work));
    postAcrossThreads(receiver(), event);
}
