#include "modulation/Ensemble.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;
} // namespace

void Ensemble::prepare(double sampleRate)
{
    mSampleRate = sampleRate;
    mGlide = kGlidePerSecond / sampleRate;
    mLineLength = static_cast<int>(sampleRate * kLineSeconds + 1.0);
    mLine1.assign(static_cast<std::size_t>(mLineLength), 0.0);
    mLine2.assign(static_cast<std::size_t>(mLineLength), 0.0);
    mDepth1 = mDepth2 = kDepthSeconds;
    mWrite1 = mWrite2 = 0;
    mDelay1 = mDelay2 = 0.0;
    mDelayStep1 = mDelayStep2 = 0.0;
    mX1 = mX2 = mY1 = mY2 = 0.0;
    mAngularScale = kTwoPi / static_cast<double>(static_cast<float>(sampleRate));

    // Low-pass of the audio EQ cookbook.
    const double w = kLowPassHz * mAngularScale;
    const double c = std::cos(w);
    const double s = std::sin(w);
    const double alpha = s / kSqrt2;
    const double g = 1.0 / (1.0 + alpha);
    mB0 = (1.0 - c) / 2.0 * g;
    mB1 = (1.0 - c) * g;
    mA1 = 2.0 * c * g;
    mA2 = (alpha - 1.0) * g;

    mLfoA.setRate(kLfoARate);
    mLfoB.setRate(kLfoBRate);
    mW1 = kWeight1;
    mW2 = kWeight2;
    mW3 = kWeight3;
    mW4 = kWeight4;
}

void Ensemble::update() noexcept
{
    if (mSampleRate < 0.0)
        return;
    mLfoA.step();
    mLfoB.step();
    // Each tap is steered by one triangle of each LFO, the pairs crossed between the taps.
    const double a =
        std::clamp(1.0 - (mW3 * mLfoB.positive2() + mW1 * mLfoA.positive1()), 0.0, 1.0);
    const double b =
        std::clamp(1.0 - (mW4 * mLfoB.positive1() + mW2 * mLfoA.positive2()), 0.0, 1.0);
    const double target1 = (a * mDepth1 + kMinDelaySeconds) * mSampleRate;
    mDelayStep1 = (target1 - mDelay1) * mGlide;
    const double target2 = (b * mDepth2 + kMinDelaySeconds) * mSampleRate;
    mDelayStep2 = (target2 - mDelay2) * mGlide;
}

double Ensemble::readTap(const std::vector<double>& line, int writeIndex,
                         double delay) const noexcept
{
    const int whole = static_cast<int>(delay);
    int older = writeIndex - whole;
    if (older < 0)
        older += mLineLength;
    // One place newer than the older sample. With a delay under one sample (only before the
    // first glide) that is one place ahead of the write position, which wraps to the start.
    int newer = writeIndex - whole + 1;
    if (newer < 0)
        newer += mLineLength;
    else if (newer >= mLineLength)
        newer -= mLineLength;
    const double fraction = delay - std::floor(delay);
    const double newerValue = line[static_cast<std::size_t>(newer)];
    return newerValue + fraction * (line[static_cast<std::size_t>(older)] - newerValue);
}

void Ensemble::process(double* buffer, int count) noexcept
{
    if (mSampleRate < 0.0)
        return;
    for (int i = 0; i < count; ++i)
    {
        mX1 += mOffset;
        mX2 += mOffset;
        mY1 += mOffset;
        mY2 += mOffset;
        const double u = buffer[i] + mOffset;
        const double y = mB0 * (u + mX2) + mB1 * mX1 + mA1 * mY1 + mA2 * mY2;
        mX2 = mX1;
        mX1 = u;
        mY2 = mY1;
        mY1 = y;
        mOffset = -mOffset;
        buffer[i] = y;
    }
    for (int i = 0; i < count; ++i)
    {
        const double x = buffer[i];
        mLine2[static_cast<std::size_t>(mWrite2)] = x;
        mLine1[static_cast<std::size_t>(mWrite1)] = x;
        const double tap1 = readTap(mLine1, mWrite1, mDelay1);
        const double tap2 = readTap(mLine2, mWrite2, mDelay2);
        buffer[i] = (tap1 + x + tap2) * 0.5;
        if (++mWrite1 >= mLineLength)
            mWrite1 = 0;
        if (++mWrite2 >= mLineLength)
            mWrite2 = 0;
        mDelay1 += mDelayStep1;
        mDelay2 += mDelayStep2;
    }
}
