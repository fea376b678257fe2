/*
 * Wraps Qt's event posting in ThreadSanitizer annotations when that checker is compiled in, and
 * falls back to plain posting otherwise.
 */
#include "threads/ThreadCheckerHandOver.h"

#include <QCoreApplication>

#if defined(__SANITIZE_THREAD__)
#define CV_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CV_THREAD_CHECKER 1
#endif
#endif

#ifdef CV_THREAD_CHECKER
#include <sanitizer/tsan_interface.h>

// In the checker's runtime, not in every version of its header.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

void handOverAcquire(void* object)
{
    __tsan_acquire(object);
}

void postAcrossThreads(QObject* receiver, QEvent* event)
{
    // Must come before the post: once posted, the event may be handled and deleted by the
    // receiver's thread at once.
    __tsan_release(event);
    __tsan_ignore_thread_begin();
    QCoreApplication::postEvent(receiver, event);
    __tsan_ignore_thread_end();
}
#else
void handOverAcquire(void*) {}

void postAcrossThreads(QObject* receiver, QEvent* event)
{
    QCoreApplication::postEvent(receiver, event);
}
#endif
