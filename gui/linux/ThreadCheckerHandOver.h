#pragma once

// Qt's event queue is not built for ThreadSanitizer, so an object that one thread fills and
// posts and another reads is a race in its eyes. The poster releases the object after its
// last write, the receiver acquires it before its first read; outside that build both are
// nothing.
#if defined(__SANITIZE_THREAD__)
#define CV_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CV_THREAD_CHECKER 1
#endif
#endif

#ifdef CV_THREAD_CHECKER
#include <sanitizer/tsan_interface.h>
inline void handOverRelease(void* object) { __tsan_release(object); }
inline void handOverAcquire(void* object) { __tsan_acquire(object); }
#else
inline void handOverRelease(void*) {}
inline void handOverAcquire(void*) {}
#endif
