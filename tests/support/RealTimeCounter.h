#pragma once
// Counts what the audio path must never do: take memory from the heap, or take a lock other
// than the instance's own. RealTimeCounter.cpp replaces the C library's allocation functions
// (operator new reaches them too) and pthread_mutex_lock/trylock with counting versions. It is
// compiled into each test executable that counts, never into a library: a replacement the
// linker could leave out of an archive would count nothing and pass every test.

#include "support/Sanitizers.h"

namespace vtest
{
struct RealTimeCounts
{
    long allocations = 0;   // malloc, calloc, realloc, the aligned forms
    long instanceLocks = 0; // locks and try-locks of the instance's own mutex
    long otherLocks = 0;    // blocking locks of any other mutex: a wait
    long otherTryLocks = 0; // try-locks of any other mutex
};

// One counter at a time in a process. It counts while resumed; the counts add up over every
// span between resume() and pause(). [test thread]
class RealTimeCounter
{
  public:
    // Whose calls count: the thread that made the counter (the one that plays the audio
    // thread's part), or every thread.
    enum class Threads
    {
        Calling,
        Every
    };

    // Whether this binary counts at all: the sanitizers' runtimes own the allocator and the
    // mutex functions, so with a sanitizer nothing is replaced and the counts stay zero.
#if defined(VANTREL_SANITIZED)
    static constexpr bool kAvailable = false;
#else
    static constexpr bool kAvailable = true;
#endif

    // instanceMutex: the instance's pthread mutex (its std::recursive_mutex's native_handle()),
    // told apart from every other. Counts from zero, paused.
    RealTimeCounter(const void* instanceMutex, Threads threads);
    ~RealTimeCounter();
    RealTimeCounter(const RealTimeCounter&) = delete;
    RealTimeCounter& operator=(const RealTimeCounter&) = delete;

    void resume() noexcept;
    void pause() noexcept;
    RealTimeCounts counts() const noexcept;
};
} // namespace vtest
