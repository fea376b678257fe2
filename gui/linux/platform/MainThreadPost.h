#pragma once

#include <functional>

// Runs work on the main thread's event loop, in the order posted. Safe from any thread: the work
// travels inside the posted event and the main thread destroys it, so the posting thread touches
// nothing of it afterwards (a queued functor call would free its copy on the posting thread).
void postToMainThread(std::function<void()> work);
