// Counts what a plug-in's code asks of the C library while a measured window is open on the
// calling thread: heap allocations and frees (malloc family, operator new and delete) and mutex
// acquisitions (pthread_mutex_lock and _trylock, which std::mutex and std::recursive_mutex
// use). Only calls made from outside this executable count, so the host's own bookkeeping in
// its callback (a lock around its instance list, a growing log) never shows up as the
// plug-in's.
#pragma once

#include <cstdint>

namespace platform
{

struct ResourceCounts
{
    uint64_t allocations = 0;
    uint64_t frees = 0;
    uint64_t locks = 0;
};

// [any thread] False where this build cannot interpose the C library (other systems, and
// sanitizer builds, whose runtimes own malloc and the mutex functions themselves).
bool resourceCountingAvailable() noexcept;
// [any thread] Why counting is not available; empty when it is.
const char* resourceCountingUnavailableReason() noexcept;

// [main thread] Prepares counting (finds the real functions and our own code's address
// range). Call once before the first window; false when counting cannot work.
bool prepareResourceCounting() noexcept;

// [measured thread] Opens and closes a window on the calling thread; other threads never
// count. Nothing here allocates or locks.
void startCounting() noexcept;
ResourceCounts stopCounting() noexcept;

} // namespace platform
