// Small helpers shared by the units whose cycles are counters counting down from a period:
// MG1, MG2, the S&H clock and the tempo clock's dividers.
#pragma once

#include <climits>
#include <cmath>

// True while a counter that counts down from period - 1 (or from period, for the tempo
// clock's dividers) is in the first half of its cycle. The panel's generator LEDs light on
// the same test. [any thread]
inline bool inFirstHalfOfCycle(int period, int counter) noexcept
{
    return 2LL * counter >= period;
}

// The cycle edge rule: true at the first look that finds the counter in the first half of its
// cycle after a look that found it in the second half; the edge state remembers the last look.
// Generators and dividers move every sample but are looked at once per control period, so at
// most one edge per look is reported. [audio thread]
inline bool takeCycleEdge(int period, int counter, bool& edgeState) noexcept
{
    const bool firstHalf = inFirstHalfOfCycle(period, counter);
    const bool edge = firstHalf && !edgeState;
    edgeState = firstHalf;
    return edge;
}

// One step of a cycle's counter after its output is taken: in host sync the period and the
// counter are copied from the tempo clock's divider, so the phase follows the host's song
// position exactly; otherwise the counter counts down and wraps to period - 1. [audio thread]
template <typename Clock>
inline void advanceCycle(int& period, int& counter, bool hostSync, int division,
                         const Clock& clock) noexcept
{
    if (hostSync)
    {
        period = clock.period(division);
        counter = clock.counter(division);
        return;
    }
    if (--counter < 0)
    {
        counter = period - 1;
    }
}

// Converts a sample or step count computed in doubles to int, truncating toward zero like a
// plain cast, but saturating instead of overflowing: a cast of a value out of int's range (or
// of NaN) is undefined behaviour, and some of these values come from what a host reports.
// [any thread]
inline int saturatingTrunc(double value) noexcept
{
    if (std::isnan(value))
    {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX))
    {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN))
    {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// The counter for a new period that keeps the cycle's proportion: trunc(new / old * counter),
// computed in doubles. A counter of a cycle with no length (a period of 0 copied from a
// divider that has not seen the host's tempo yet) starts the new cycle at 0 rather than
// dividing by zero. [any thread]
inline int rescaleCounter(int counter, int oldPeriod, int newPeriod) noexcept
{
    if (oldPeriod <= 0)
    {
        return 0;
    }
    return saturatingTrunc(static_cast<double>(newPeriod) / static_cast<double>(oldPeriod) *
                           static_cast<double>(counter));
}
