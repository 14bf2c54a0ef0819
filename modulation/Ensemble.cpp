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
    {
        return;
    }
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

double Ensemble::readTap(const double* line, int length, int writeIndex, double delay) noexcept
{
    const int whole = static_cast<int>(delay);
    int older = writeIndex - whole;
    if (older < 0)
    {
        older += length;
    }
    // One place newer than the older sample. With a delay under one sample (only before the
    // first glide) that is one place ahead of the write position, which wraps to the start.
    int newer = writeIndex - whole + 1;
    if (newer < 0)
    {
        newer += length;
    }
    else if (newer >= length)
    {
        newer -= length;
    }
    // A delay is never negative, and below 2^31 its truncation is its floor.
    const double below = delay >= 0.0 ? static_cast<double>(whole) : std::floor(delay);
    const double fraction = delay - below;
    const double newerValue = line[newer];
    return newerValue + fraction * (line[older] - newerValue);
}

void Ensemble::process(double* buffer, int count) noexcept
{
    if (mSampleRate < 0.0)
    {
        return;
    }
    // The states in locals for the loops (the buffer could otherwise alias them), written back
    // at the end; every operation is the one a sample at a time would take.
    const double b0 = mB0, b1 = mB1, a1 = mA1, a2 = mA2;
    double x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2, offset = mOffset;
    for (int i = 0; i < count; ++i)
    {
        x1 += offset;
        x2 += offset;
        y1 += offset;
        y2 += offset;
        const double u = buffer[i] + offset;
        const double y = b0 * (u + x2) + b1 * x1 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = u;
        y2 = y1;
        y1 = y;
        offset = -offset;
        buffer[i] = y;
    }
    mX1 = x1;
    mX2 = x2;
    mY1 = y1;
    mY2 = y2;
    mOffset = offset;

    double* line1 = mLine1.data();
    double* line2 = mLine2.data();
    const int length = mLineLength;
    int write1 = mWrite1, write2 = mWrite2;
    double delay1 = mDelay1, delay2 = mDelay2;
    const double step1 = mDelayStep1, step2 = mDelayStep2;
    for (int i = 0; i < count; ++i)
    {
        const double x = buffer[i];
        line2[write2] = x;
        line1[write1] = x;
        const double tap1 = readTap(line1, length, write1, delay1);
        const double tap2 = readTap(line2, length, write2, delay2);
        buffer[i] = (tap1 + x + tap2) * 0.5;
        if (++write1 >= length)
        {
            write1 = 0;
        }
        if (++write2 >= length)
        {
            write2 = 0;
        }
        delay1 += step1;
        delay2 += step2;
    }
    mWrite1 = write1;
    mWrite2 = write2;
    mDelay1 = delay1;
    mDelay2 = delay2;
}
