#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <utility>

// Acts once on the next dialog or menu of type Shown that opens while this lives. Such a window
// runs an event loop of its own until it is answered, so the test cannot act after the call that
// opens it: this looks for it every 10 ms from inside that loop instead.
template <typename Shown>
class WhenShown
{
public:
    explicit WhenShown(std::function<void(Shown*)> act)
        : m_act(std::move(act))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            Shown* shown = find();
            if (!shown)
                return;
            m_poll.stop();
            m_act(shown);
        });
        m_poll.start();
    }
    WhenShown(const WhenShown&) = delete;
    WhenShown& operator=(const WhenShown&) = delete;

private:
    static Shown* find()
    {
        if (auto* popup = qobject_cast<Shown*>(QApplication::activePopupWidget()))
            return popup;
        return qobject_cast<Shown*>(QApplication::activeModalWidget());
    }

    std::function<void(Shown*)> m_act;
    QTimer m_poll;
};
