#pragma once

#include <QKeyEvent>

// Return, Enter or Space: the keys that press whatever the keyboard is on, as a click does.
inline bool isPressKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Space;
}
