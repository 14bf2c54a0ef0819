// Interposes the C library's heap and mutex entry points in the executable itself: the
// dynamic linker binds a loaded plug-in's calls to malloc, operator new or pthread_mutex_lock
// to these definitions first. Each forwards to glibc's own implementation (__libc_malloc and
// friends, which exist for exactly this purpose; the mutex functions through dlsym) and counts
// only while the calling thread has a window open.
#include "platform/ResourceCounter.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// Declared by hand because no public header declares these; the wrappers below call them directly,
// because calling malloc or free by name would re-enter this file's own definitions.
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* pointer, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* pointer);
}

namespace platform
{

namespace
{
using MutexFunction = int (*)(pthread_mutex_t*);

// The real mutex functions, looked up with dlsym on first use and null until then; if two threads
// race on the first lookup, both only repeat the dlsym call and store its result.
std::atomic<MutexFunction> gRealLock{nullptr};
std::atomic<MutexFunction> gRealTryLock{nullptr};

// Our executable's code, found once; calls from inside it are the host's, not the plug-in's.
uintptr_t gOwnCodeStart = 0;
// The half-open range [gOwnCodeStart, gOwnCodeEnd) of the executable's code; both stay zero until
// prepareResourceCounting runs, and with that empty range fromPlugin reports every caller, the
// host included, as a plug-in.
uintptr_t gOwnCodeEnd = 0;

// Per-thread window: plain values with constant initialisers, so touching them never runs
// thread-local set-up code (which could itself allocate).
thread_local bool tCounting = false;
// Zeroed by startCounting and returned by stopCounting; each thread only ever touches its own
// copies.
thread_local uint64_t tAllocations = 0;
thread_local uint64_t tFrees = 0;
thread_local uint64_t tLocks = 0;

// For example, with the range [0x400000, 0x480000), a caller at 0x47ffff is the host and one at
// 0x480000 is a plug-in.
bool fromPlugin(const void* caller) noexcept
{
    const auto address = reinterpret_cast<uintptr_t>(caller);
    return address < gOwnCodeStart || address >= gOwnCodeEnd;
}

// dl_iterate_phdr callback: it takes the lowest start and highest end over the object's executable
// segments, adding the load bias dlpi_addr to each p_vaddr. For example, segments at 0x1000 (size
// 0x500) and 0x3000 (size 0x200) with bias 0x7f0000 give 0x7f1000 to 0x7f3200, and the gap between
// them counts as the host's.
int findOwnCode(dl_phdr_info* info, size_t, void*) noexcept
{
    // The first object the loader lists is the executable.
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        // Only loaded, executable segments count, since a return address points into code and
        // never into a data segment.
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0)
        {
            const uintptr_t start = info->dlpi_addr + header.p_vaddr;
            low = start < low ? start : low;
            high = start + header.p_memsz > high ? start + header.p_memsz : high;
        }
    }
    // If no segment qualifies, low stays UINTPTR_MAX and high stays 0, so the end-above-start test
    // in prepareResourceCounting fails.
    gOwnCodeStart = low;
    gOwnCodeEnd = high;
    return 1; // stop after the first
}

// RTLD_NEXT starts the search after this executable, so it finds the next definition of
// pthread_mutex_lock rather than the wrapper below; a failed lookup stores null, and the next call
// tries again.
MutexFunction realLock() noexcept
{
    MutexFunction function = gRealLock.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        gRealLock.store(function, std::memory_order_release);
    }
    return function;
}

MutexFunction realTryLock() noexcept
{
    MutexFunction function = gRealTryLock.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
        gRealTryLock.store(function, std::memory_order_release);
    }
    return function;
}

// tCounting is tested first, so calls made outside a window skip the range check entirely.
inline void countAllocation(const void* caller) noexcept
{
    if (tCounting && fromPlugin(caller))
    {
        ++tAllocations;
    }
}

// free and delete of null release nothing, so they are not counted.
inline void countFree(const void* pointer, const void* caller) noexcept
{
    if (pointer != nullptr && tCounting && fromPlugin(caller))
    {
        ++tFrees;
    }
}

// A size of 0 becomes 1 so that operator new still gets a distinct, non-null block, and a null
// from the C library becomes std::bad_alloc.
void* allocateOrThrow(size_t size)
{
    void* pointer = __libc_malloc(size == 0 ? 1 : size);
    if (pointer == nullptr)
    {
        throw std::bad_alloc();
    }
    return pointer;
}

// The static_cast turns std::align_val_t back into the numeric alignment that memalign expects.
void* allocateAlignedOrThrow(size_t size, std::align_val_t alignment)
{
    void* pointer = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr)
    {
        throw std::bad_alloc();
    }
    return pointer;
}
} // namespace

bool resourceCountingAvailable() noexcept
{
    return true;
}

const char* resourceCountingUnavailableReason() noexcept
{
    return "";
}

// This has to run before any window opens: it records the executable's code range and resolves
// both mutex functions in advance. It fails if either lookup or the range is missing.
bool prepareResourceCounting() noexcept
{
    dl_iterate_phdr(findOwnCode, nullptr);
    return realLock() != nullptr && realTryLock() != nullptr && gOwnCodeEnd > gOwnCodeStart;
}

// Each call starts the three totals again from zero, so windows on the same thread never add up.
void startCounting() noexcept
{
    tAllocations = 0;
    tFrees = 0;
    tLocks = 0;
    tCounting = true;
}

// Closes the window before reading, and returns allocations, frees and locks in that order.
ResourceCounts stopCounting() noexcept
{
    tCounting = false;
    return {tAllocations, tFrees, tLocks};
}

} // namespace platform

using platform::countAllocation;
using platform::countFree;

// A macro rather than a helper, so that it yields the return address of the wrapper it expands in,
// which is the code that called malloc, new or the mutex function.
#define COUNTER_CALLER __builtin_return_address(0)
// The build hides symbols by default; these must be seen by the dynamic linker.
#define COUNTER_EXPORT __attribute__((visibility("default")))

extern "C"
{
    // The count comes before forwarding, so a call that returns null is still counted.
    COUNTER_EXPORT void* malloc(size_t size) noexcept
    {
        countAllocation(COUNTER_CALLER);
        return __libc_malloc(size);
    }

    COUNTER_EXPORT void* calloc(size_t count, size_t size) noexcept
    {
        countAllocation(COUNTER_CALLER);
        return __libc_calloc(count, size);
    }

    // Counted as one allocation and no free, even when the block moves.
    COUNTER_EXPORT void* realloc(void* pointer, size_t size) noexcept
    {
        countAllocation(COUNTER_CALLER);
        return __libc_realloc(pointer, size);
    }

    COUNTER_EXPORT void free(void* pointer) noexcept
    {
        countFree(pointer, COUNTER_CALLER);
        __libc_free(pointer);
    }

    COUNTER_EXPORT void* memalign(size_t alignment, size_t size) noexcept
    {
        countAllocation(COUNTER_CALLER);
        return __libc_memalign(alignment, size);
    }

    COUNTER_EXPORT void* aligned_alloc(size_t alignment, size_t size) noexcept
    {
        countAllocation(COUNTER_CALLER);
        return __libc_memalign(alignment, size);
    }

    // Counted even when the arguments are refused, and *result is left untouched on failure. For
    // example, alignment 24 fails the power-of-two test (24 & 23 = 16), and alignment 4 fails the
    // size test when pointers are 8 bytes.
    COUNTER_EXPORT int posix_memalign(void** result, size_t alignment, size_t size) noexcept
    {
        countAllocation(COUNTER_CALLER);
        // The alignment must be a power of two multiple of the pointer size.
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        {
            return EINVAL;
        }
        void* pointer = __libc_memalign(alignment, size);
        if (pointer == nullptr)
        {
            return ENOMEM;
        }
        *result = pointer;
        return 0;
    }

    // Counts lock calls, not contention: the count is taken before the real call, so a thread
    // blocked here has already been counted.
    COUNTER_EXPORT int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        if (platform::tCounting && platform::fromPlugin(COUNTER_CALLER))
        {
            ++platform::tLocks;
        }
        return platform::realLock()(mutex);
    }

    // Adds to the same tLocks total as pthread_mutex_lock, whether or not the lock is acquired.
    COUNTER_EXPORT int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        if (platform::tCounting && platform::fromPlugin(COUNTER_CALLER))
        {
            ++platform::tLocks;
        }
        return platform::realTryLock()(mutex);
    }
}

// operator new and delete in every published form; each counts once, here, and forwards to
// the C library directly so the inner malloc is not counted again.
COUNTER_EXPORT void* operator new(size_t size)
{
    countAllocation(COUNTER_CALLER);
    return platform::allocateOrThrow(size);
}
COUNTER_EXPORT void* operator new[](size_t size)
{
    countAllocation(COUNTER_CALLER);
    return platform::allocateOrThrow(size);
}
// The nothrow forms hand back the C library's null instead of throwing.
COUNTER_EXPORT void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    countAllocation(COUNTER_CALLER);
    return __libc_malloc(size == 0 ? 1 : size);
}
COUNTER_EXPORT void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    countAllocation(COUNTER_CALLER);
    return __libc_malloc(size == 0 ? 1 : size);
}
COUNTER_EXPORT void* operator new(size_t size, std::align_val_t alignment)
{
    countAllocation(COUNTER_CALLER);
    return platform::allocateAlignedOrThrow(size, alignment);
}
COUNTER_EXPORT void* operator new[](size_t size, std::align_val_t alignment)
{
    countAllocation(COUNTER_CALLER);
    return platform::allocateAlignedOrThrow(size, alignment);
}
COUNTER_EXPORT void* operator new(size_t size, std::align_val_t alignment,
                                  const std::nothrow_t&) noexcept
{
    countAllocation(COUNTER_CALLER);
    return __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
}
COUNTER_EXPORT void* operator new[](size_t size, std::align_val_t alignment,
                                    const std::nothrow_t&) noexcept
{
    countAllocation(COUNTER_CALLER);
    return __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
}

// Every delete form ignores its size and alignment hints and frees through __libc_free, which also
// releases blocks obtained from __libc_memalign.
COUNTER_EXPORT void operator delete(void* pointer) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete[](void* pointer) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete(void* pointer, size_t) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete[](void* pointer, size_t) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete(void* pointer, std::align_val_t) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete[](void* pointer, std::align_val_t) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
COUNTER_EXPORT void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
// Sized, aligned array delete: counted once, like every other form.
COUNTER_EXPORT void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    countFree(pointer, COUNTER_CALLER);
    __libc_free(pointer);
}
