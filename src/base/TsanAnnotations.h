#pragma once
// Qt is not built with ThreadSanitizer, so the hand-over that Qt itself makes
// between threads (a finished QThread deleted from the UI thread, a posted
// event) is invisible to it. These annotations state that hand-over where our
// own code relies on it; without ThreadSanitizer they compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define ZELMORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELMORA_TSAN 1
#endif
#endif

#ifdef ZELMORA_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define ZELMORA_HAPPENS_BEFORE(addr) __tsan_release(static_cast<void*>(addr))
#define ZELMORA_HAPPENS_AFTER(addr) __tsan_acquire(static_cast<void*>(addr))
#else
#define ZELMORA_HAPPENS_BEFORE(addr) ((void)(addr))
#define ZELMORA_HAPPENS_AFTER(addr) ((void)(addr))
#endif
