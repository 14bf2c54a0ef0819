/*
 * Turns a frequency or host-tempo division into a period in steps and, per step, shapes a waveform
 * from the counter's place in that period. setFrequency and modulateFrequency both end in
 * setPeriod, which host sync blocks, so in sync only the clock copy inside step moves the phase.
 */
#include "modulation/MG.h"

#include "modulation/CyclePhase.h"
#include "modulation/NoiseGenerator.h"
#include "modulation/TempoClock.h"

#include <algorithm>
#include <cmath>

void MG::setFrequency(double hz) noexcept
{
    mFrequency = hz;
    // Only MG1 reads the knob position; the clamp keeps MG2's lower range from giving NaN.
    mKnobPosition = std::pow(std::clamp((hz - kMg1MinHz) / kMg1SpanHz, 0.0, 1.0), 1.0 / kMg1Shape);
    if (hz > 0.0)
    {
        // Example: step rate 44100 and 2 Hz give a period of 22050 steps; a frequency of 0 or
        // below keeps the old period.
        setPeriod(saturatingTrunc(mStepRate / hz));
    }
}

void MG::restoreFrequency() noexcept
{
    setFrequency(mFrequency);
}

void MG::setHostDivision(int division) noexcept
{
    mHostDivision = division;
    // Set before restoreFrequency, so that on leaving sync its setPeriod is not ignored.
    mHostSync = division > 0;
    if (!mHostSync)
    {
        restoreFrequency();
    }
}

void MG::setPeriod(int period) noexcept
{
    if (mHostSync)
    {
        return;
    }
    if (period <= 0)
    {
        mCounter = 0;
        return;
    }
    mCounter = rescaleCounter(mCounter, mPeriod, period);
    mPeriod = period;
}

void MG::modulateFrequency(double sourceValue) noexcept
{
    const double knob = std::clamp(sourceValue * 0.5 + mKnobPosition, 0.0, 1.0);
    // Example: knob 0.5 and source 1 clamp to 1.0, so 1500 Hz and, for MG1 at 44100, trunc(44100 /
    // 1500) = 29 steps.
    const double hz = std::pow(knob, kMg1Shape) * kMg1SpanHz + kMg1MinHz;
    const int period = saturatingTrunc(mStepRate / hz);
    if (!mHostSync)
    {
        setPeriod(period);
    }
}

double MG::pinkFilter(double white) noexcept
{
    // Paul Kellet's economy pink-noise filter: three one-pole sections.
    mPink0 = 0.99765 * mPink0 + 0.099046 * white;
    mPink1 = 0.963 * mPink1 + 0.2965164 * white;
    mPink2 = 0.57 * mPink2 + 1.0526913 * white;
    return (mPink0 + mPink1 + mPink2 + 0.1848 * white) * 0.5;
}

void MG::step(const TempoClock& clock, NoiseGenerator& noise) noexcept
{
    if (mCounter >= mPeriod)
    {
        mCounter = 0;
    }
    const double ramp =
        mPeriod >= 2 ? 1.0 - 2.0 * static_cast<double>(mCounter) / static_cast<double>(mPeriod - 1)
                     : 0.0;
    switch (mWaveform)
    {
    case kTriangle:
        // Rises from -1 to +1 over the first half (ramp below 0) and falls back over the second.
        mOutput = ramp < 0.0 ? 2.0 * ramp + 1.0 : 2.0 * (1.0 - ramp) - 1.0;
        break;
    case kSawDown:
        mOutput = -ramp;
        break;
    case kSawUp:
        mOutput = ramp;
        break;
    case kSquare:
        mOutput = ramp < 0.0 ? 1.0 : -1.0;
        break;
    case kFilteredNoise:
        mOutput = pinkFilter(noise.draw());
        break;
    case kRawNoise:
        mOutput = noise.draw();
        break;
    default:
        // A waveform index outside the list leaves the output where it was.
        break;
    }
    advanceCycle(mPeriod, mCounter, mHostSync, mHostDivision, clock);
}

bool MG::takeCycleEdge() noexcept
{
    // Qualified with :: because the unqualified name would find this member.
    return ::takeCycleEdge(mPeriod, mCounter, mEdgeState);
}

bool MG::inFirstHalf() const noexcept
{
    return inFirstHalfOfCycle(mPeriod, mCounter);
}
