#pragma once

#include <functional>

class QWidget;

// Escape and Ctrl+W close a secondary window while it is active, as they do the desktop's
// dialogs; close is how the window closes on the user's request.
void AddCloseKeys(QWidget* window, std::function<void()> close);
