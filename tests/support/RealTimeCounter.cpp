/*
 * Counts heap allocations and mutex locks made while a RealTimeCounter is resumed. It does this by
 * exporting its own malloc family and pthread_mutex_lock/trylock, which forward to glibc's __libc_
 * functions or to the next definition found with dlsym(RTLD_NEXT). Each counting version first
 * asks counting(), which needs gCounting set by resume() and either the thread that built the
 * counter or gEveryThread. Locks are sorted by comparing the mutex with the instance mutex given
 * to the constructor. All state is in global atomics: the constructor resets them, resume and
 * pause switch counting on and off, and counts() reads them.
 */
#include "support/RealTimeCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<bool> gEveryThread{false};
std::atomic<const void*> gInstanceMutex{nullptr};
std::atomic<long> gAllocations{0};
std::atomic<long> gInstanceLocks{0};
std::atomic<long> gOtherLocks{0};
std::atomic<long> gOtherTryLocks{0};
// Set on the thread that made the counter; a plain thread-local of the executable, so reading
// it takes no allocation of its own.
thread_local bool tCountedThread = false;

[[maybe_unused]] bool counting() noexcept
{
    // The loads are relaxed because these flags only decide whether to count and pass no other
    // data between threads.
    return gCounting.load(std::memory_order_relaxed) &&
           (tCountedThread || gEveryThread.load(std::memory_order_relaxed));
}

[[maybe_unused]] void countAllocation() noexcept
{
    if (counting())
    {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

[[maybe_unused]] void countLock(const pthread_mutex_t* mutex, bool blocking) noexcept
{
    if (!counting())
    {
        return;
    }
    // A lock of the instance mutex counts once whether it blocks or not, while other mutexes are
    // split into blocking locks and try-locks.
    if (mutex == gInstanceMutex.load(std::memory_order_relaxed))
    {
        gInstanceLocks.fetch_add(1, std::memory_order_relaxed);
    }
    else
    {
        (blocking ? gOtherLocks : gOtherTryLocks).fetch_add(1, std::memory_order_relaxed);
    }
}

using LockFunction = int (*)(pthread_mutex_t*);
[[maybe_unused]] LockFunction nextDefinition(const char* name) noexcept
{
    // The C library's own definition, the one after this binary's in the lookup order.
    return reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
}
} // namespace

#if !defined(VANTREL_SANITIZED)
// Exported from the binary (the build hides symbols by default), so that calls from the shared
// C++ runtime and from loaded plug-ins reach these definitions too.
#define VANTREL_INTERPOSE __attribute__((visibility("default")))
extern "C"
{
    // glibc's allocator under its internal names, so the counting versions can forward to it.
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* pointer, std::size_t size);
    void* __libc_memalign(std::size_t alignment, std::size_t size);
    void __libc_free(void* pointer);

    VANTREL_INTERPOSE void* malloc(std::size_t size) noexcept
    {
        // Each call counts once, whatever its size, and realloc counts as well.
        countAllocation();
        return __libc_malloc(size);
    }
    VANTREL_INTERPOSE void* calloc(std::size_t count, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc(count, size);
    }
    VANTREL_INTERPOSE void* realloc(void* pointer, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_realloc(pointer, size);
    }
    VANTREL_INTERPOSE void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }
    VANTREL_INTERPOSE void* memalign(std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }
    VANTREL_INTERPOSE int posix_memalign(void** out, std::size_t alignment,
                                         std::size_t size) noexcept
    {
        countAllocation();
        *out = __libc_memalign(alignment, size);
        return *out ? 0 : 12; // ENOMEM
    }
    VANTREL_INTERPOSE void free(void* pointer) noexcept
    {
        // free forwards without counting, so only acquisitions show up in the counts.
        __libc_free(pointer);
    }

    VANTREL_INTERPOSE int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        // The static is looked up once, on the first call, and reused afterwards.
        static const LockFunction next = nextDefinition("pthread_mutex_lock");
        countLock(mutex, true);
        return next(mutex);
    }
    VANTREL_INTERPOSE int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        static const LockFunction next = nextDefinition("pthread_mutex_trylock");
        countLock(mutex, false);
        return next(mutex);
    }
}
#endif

namespace vtest
{
RealTimeCounter::RealTimeCounter(const void* instanceMutex, Threads threads)
{
    // Counting stops before the mutex and counters are reset. Only the constructing thread gets
    // tCountedThread.
    gCounting.store(false);
    gInstanceMutex.store(instanceMutex);
    gEveryThread.store(threads == Threads::Every);
    tCountedThread = true;
    gAllocations.store(0);
    gInstanceLocks.store(0);
    gOtherLocks.store(0);
    gOtherTryLocks.store(0);
}

RealTimeCounter::~RealTimeCounter()
{
    gCounting.store(false);
    // Clearing gCounting and gEveryThread stops counting on every thread.
    tCountedThread = false;
    gEveryThread.store(false);
    gInstanceMutex.store(nullptr);
}

void RealTimeCounter::resume() noexcept
{
    gCounting.store(true);
}

void RealTimeCounter::pause() noexcept
{
    gCounting.store(false);
}

RealTimeCounts RealTimeCounter::counts() const noexcept
{
    RealTimeCounts out;
    // Each count is loaded on its own, so if other threads are still counting, the four numbers
    // may come from slightly different moments.
    out.allocations = gAllocations.load();
    out.instanceLocks = gInstanceLocks.load();
    out.otherLocks = gOtherLocks.load();
    out.otherTryLocks = gOtherTryLocks.load();
    return out;
}
} // namespace vtest
