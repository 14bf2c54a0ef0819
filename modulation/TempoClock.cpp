#include "modulation/TempoClock.h"

#include "modulation/CyclePhase.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TempoClock::hostTempoIntake(const HostTime& reported) noexcept
{
    const HostTime time = reported.accepted();
    if (!mSeenFirstBlock)
    {
        mSeenFirstBlock = true;
        updateFromHost(time);
        return;
    }
    if (time.playing != mTransportPlaying)
    {
        mTransportPlaying = time.playing;
        // Without a song position there is nothing to restart from: the clock stands.
        if (mTransportPlaying && time.musicalPosition >= 0.0)
        {
            mPosition = 0.0;
            restartDividers();
        }
    }
    if (mTransportPlaying)
    {
        updateFromHost(time);
    }
    else
    {
        realign();
    }
}

void TempoClock::updateFromHost(const HostTime& time) noexcept
{
    // Tempo to three decimals, so a host's jitter in the last digits moves nothing.
    double tempo = std::round(time.tempo * 1000.0) * 0.001;
    if (tempo <= 0.0)
    {
        tempo = HostTime::kDefaultTempo;
    }
    constexpr double kSecondsPerMinute = 60.0;
    mSamplesPerBeat = kSecondsPerMinute / tempo * mSampleRate;
    for (int k = 1; k < kDivisionCount; ++k)
    {
        mExactPeriod[idx(k)] = kDivisionBeats[idx(k)] * mSamplesPerBeat;
        mPeriod[idx(k)] = saturatingTrunc(std::floor(mExactPeriod[idx(k)] + 0.5));
    }
    mPosition =
        time.samplePosition >= 0.0 ? time.musicalPosition * mSamplesPerBeat : time.samplePosition;
    if (time.musicalPosition != mLastMusicalPosition)
    {
        // Only a move between two positions the host gave is a jump back; a host that gives
        // none ("-1") leaves the clock standing.
        if (time.musicalPosition >= 0.0 && time.musicalPosition < mLastMusicalPosition)
        {
            // The song jumped back (a loop or a relocation): start every divider afresh.
            mPosition = 0.0;
            restartDividers();
        }
        realign();
    }
    mLastMusicalPosition = time.musicalPosition;
}

void TempoClock::realign() noexcept
{
    // Next cycle start: the first multiple of the exact period at or after the position.
    for (int k = 1; k < kDivisionCount; ++k)
    {
        const double exact = mExactPeriod[idx(k)];
        double next = std::floor(mPosition / exact) * exact;
        if (mPosition > next)
        {
            next += exact;
        }
        mNextBoundary[idx(k)] = next;
    }
    findEarliestBoundary();
}

void TempoClock::findEarliestBoundary() noexcept
{
    // A boundary that is not a number never starts a cycle, and never becomes the earliest.
    double earliest = std::numeric_limits<double>::infinity();
    for (int k = 1; k < kDivisionCount; ++k)
    {
        if (mNextBoundary[idx(k)] < earliest)
        {
            earliest = mNextBoundary[idx(k)];
        }
    }
    mEarliestBoundary = earliest;
}

void TempoClock::restartDividers() noexcept
{
    for (int k = 1; k < kDivisionCount; ++k)
    {
        setCounter(idx(k), mPeriod[idx(k)]);
    }
}

void TempoClock::startCycles() noexcept
{
    for (int k = 1; k < kDivisionCount; ++k)
    {
        const std::size_t i = idx(k);
        if (mPosition >= mNextBoundary[i])
        {
            mNextBoundary[i] += mExactPeriod[i];
            setCounter(i, mPeriod[i]);
        }
    }
    findEarliestBoundary();
}

bool TempoClock::takeClockEdge(int division) noexcept
{
    if (!valid(division))
    {
        return false;
    }
    const std::size_t i = idx(division);
    return takeCycleEdge(mPeriod[i], counterAt(i), mEdgeState[i]);
}
