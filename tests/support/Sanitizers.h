#pragma once
// VANTREL_SANITIZED is defined when this binary is built with a sanitizer whose runtime owns
// the heap and the mutex functions (address, thread, memory). Tests that replace those
// functions, or that load our code into a program without the runtime, skip themselves then.
// GCC says so with __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang with __has_feature.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define VANTREL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_SANITIZED 1
#endif
