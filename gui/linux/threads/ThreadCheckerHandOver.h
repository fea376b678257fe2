#pragma once

class QEvent;
class QObject;

// Qt is not built for ThreadSanitizer, so an event that one thread fills and posts and another
// reads is a race in its eyes. The poster hands the event over after its last write, the
// receiver acquires it before its first read; outside that build both are plain posting and
// nothing.
//
// Qt also guards its list of posted events with a mutex of its own that the checker cannot see:
// the posting thread's accesses to that list are left out of the check.
void postAcrossThreads(QObject* receiver, QEvent* event);
void handOverAcquire(void* object);
