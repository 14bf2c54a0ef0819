// The floating-point environment of a render: subnormal results flushed to zero and subnormal
// inputs read as zero, so decaying filter and delay tails never reach the host as subnormal
// samples nor slow the arithmetic down. The host's own setting is restored afterwards.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define PLATFORM_HAS_SSE_CONTROL 1
#endif

namespace platform
{

// [audio thread] Held for the length of one block.
class ScopedFlushDenormals
{
  public:
#ifdef PLATFORM_HAS_SSE_CONTROL
    ScopedFlushDenormals() noexcept : mSaved(_mm_getcsr())
    {
        _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedFlushDenormals()
    {
        _mm_setcsr(mSaved);
    }
#else
    ScopedFlushDenormals() noexcept = default;
#endif
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

#ifdef PLATFORM_HAS_SSE_CONTROL
  private:
    // The SSE control register's flush-to-zero and denormals-are-zero bits.
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned mSaved;
#endif
};

} // namespace platform
