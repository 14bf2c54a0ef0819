#include "modulation/SH.h"

#include "modulation/CyclePhase.h"
#include "modulation/TempoClock.h"

#include <algorithm>

void SH::setFrequency(double hz) noexcept
{
    mFrequency = hz;
    if (!(hz > 0.0))
    {
        return;
    }
    const int period = saturatingTrunc(kControlPeriodsPerSecond / hz);
    if (!mHostSync)
    {
        if (period > 0)
        {
            mCounter = rescaleCounter(mCounter, mPeriod, period);
            mPeriod = period;
        }
        else
        {
            mCounter = 0;
        }
    }
    mBasePeriod = period;
}

void SH::setPeriodFollowsSample(bool on) noexcept
{
    const bool wasOn = mPeriodFollowsSample;
    mPeriodFollowsSample = on;
    if (wasOn && !on)
    {
        mPeriod = mBasePeriod;
        mCounter = mBasePeriod;
    }
}

void SH::setHostDivision(int division) noexcept
{
    mHostDivision = division;
    mHostSync = division > 0;
    if (!mHostSync)
    {
        restoreFrequency();
    }
}

void SH::update(double input, const TempoClock& clock) noexcept
{
    if (2LL * mCounter < mPeriod)
    {
        mArmed = true; // second half of the cycle
    }
    else if (mArmed)
    {
        mOutput = input;
        mArmed = false;
        if (!mHostSync && mPeriodFollowsSample)
        {
            const double stretch = (input + 1.0) * 0.5 + 0.5;
            // A sampled value far below -1 (MG1's filtered noise can reach there) would give
            // a cycle of 0 or fewer periods, which never reaches its first half again and so
            // would stop the S&H for good; two periods is the shortest cycle that still runs.
            mPeriod = std::max(saturatingTrunc(stretch * static_cast<double>(mBasePeriod)),
                               kMinStretchedPeriod);
        }
    }
    advanceCycle(mPeriod, mCounter, mHostSync, mHostDivision, clock);
}

bool SH::takeCycleEdge() noexcept
{
    return ::takeCycleEdge(mPeriod, mCounter, mEdgeState);
}

bool SH::inFirstHalf() const noexcept
{
    return inFirstHalfOfCycle(mPeriod, mCounter);
}
