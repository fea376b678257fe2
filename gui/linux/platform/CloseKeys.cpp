/*
 * Gives a window one shortcut for each closing key.
 */
#include "platform/CloseKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void AddCloseKeys(QWidget* window, std::function<void()> close)
{
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The window owns the shortcut and is the connection's context, so both end with it.
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, close);
    }
}
