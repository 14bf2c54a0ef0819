/*
 * Keeps one peak's band-pass coefficients current at control rate and runs the filter per sample,
 * adding its blended output into a shared buffer. setSampleRate fixes the angular range and
 * smoothing for the rate; updateFrequency smooths the shared control, maps it to a centre
 * frequency and recomputes the coefficients; tick applies them with an alternating offset on every
 * state.
 */
#include "modulation/ResonatorPeak.h"

#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

void ResonatorPeak::setSampleRate(double sampleRate) noexcept
{
    const double rate = static_cast<double>(static_cast<float>(sampleRate));
    mLowestW = kTwoPi * kLowestHz / rate;
    mHighestW = kTwoPi * kHighestHz / rate;
    // At 48000 Hz the pole is exp(-2 pi 2000 / 48000) ≈ 0.770.
    mSmoothingPole = std::exp(-kTwoPi * kSmoothingHz / rate);
    mSmoothingGain = 1.0 - mSmoothingPole;
    mFrequency = kInitialFrequency;
    mIntensity = 0.0;
    mC0 = mC1 = mC2 = 0.0;
    mSmoothed = 0.0;
    mLastControl = 0.0;
    mX1 = mX2 = mY1 = mY2 = 0.0;
    mCentreHz = 0.0;
}

void ResonatorPeak::updateFrequency(double sharedControlValue) noexcept
{
    // One-pole smoothing; with m held at 0.25 it settles at 0.25.
    mSmoothed = sharedControlValue * mSmoothingGain + mSmoothingPole * mSmoothed;
    const double control = mSmoothed + mFrequency;
    if (control == mLastControl)
    {
        return;
    }
    mLastControl = control;
    double b = control;
    if (control < 0.0)
    {
        b = 0.0;
    }
    else if (control > 1.0)
    {
        b = 1.0;
    }
    else
    {
        // Example: smoothed 0.25 plus setting 0.5 gives 0.75, b = 0.3164, centre 80 + 9920 *
        // 0.3164 ≈ 3219 Hz.
        b = control * control * control * control;
    }
    const double w = mLowestW + (mHighestW - mLowestW) * b;
    mCentreHz = kLowestHz + (kHighestHz - kLowestHz) * b;
    // Band-pass of the audio EQ cookbook (constant 0 dB peak gain) with its input coefficient
    // doubled, so the peak gain is 2.
    const double alpha = std::sin(w) * kBandwidthFactor;
    const double g = 1.0 / (1.0 + alpha);
    mC0 = 2.0 * alpha * g;
    mC1 = 2.0 * std::cos(w) * g;
    mC2 = (alpha - 1.0) * g;
}

inline double ResonatorPeak::tick(double x) noexcept
{
    constexpr double kTwoThirds = 2.0 / 3.0;
    const double u = x + mOffset;
    mX1 += mOffset;
    mX2 += mOffset;
    mY1 += mOffset;
    mY2 += mOffset;
    mOffset = -mOffset;
    // mC1 and mC2 are the cookbook's feedback terms already negated, and its b2 = -b0 shows as the
    // (u - mX2) difference.
    const double y = mC0 * (u - mX2) + mC1 * mY1 + mC2 * mY2;
    mX2 = mX1;
    mX1 = u;
    mY2 = mY1;
    mY1 = y;
    // At intensity 0 each peak gives u / 3, so the three peaks together sum back to u.
    return (kTwoThirds * y - u / 3.0) * mIntensity + u / 3.0;
}

void ResonatorPeak::process(const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        out[i] += tick(in[i]);
    }
}

void ResonatorPeak::processThree(ResonatorPeak& a, ResonatorPeak& b, ResonatorPeak& c,
                                 const double* in, double* out, int count) noexcept
{
    // Working copies, so the states stay in registers rather than behind three references.
    ResonatorPeak pa = a, pb = b, pc = c;
    for (int i = 0; i < count; ++i)
    {
        const double x = in[i];
        double sum = out[i];
        sum += pa.tick(x);
        sum += pb.tick(x);
        sum += pc.tick(x);
        out[i] = sum;
    }
    // Copying back keeps the filter states the loop advanced.
    a = pa;
    b = pb;
    c = pc;
}
