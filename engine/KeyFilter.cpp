#include "engine/KeyFilter.h"

#include "engine/ToneGeneratorBank.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Highest cutoff, as a fraction of the sample rate. The bilinear pre-warp tan(pi f / R) turns
// negative past half the rate and the integrators would then diverge (at rates below about
// 39.8 kHz the top cutoffs of 19.9 kHz lie there); 0.49 R keeps every entry finite and
// positive and leaves the table unchanged at 44.1 kHz and above.
constexpr double kHighestCutoffRatio = 0.49;
} // namespace

void KeyFilterTable::build(double sampleRate)
{
    const double rate = static_cast<double>(static_cast<float>(sampleRate));
    const double highest = kHighestCutoffRatio * rate;
    mEntries.resize(kLastIndex + 1);
    mPairs.resize(2 * (kLastIndex + 1));
    // One set to a half cache line: the sets start on a 64-byte boundary.
    mCoefficients.assign(4 * (kLastIndex + 1) + kSetAlignment, 0.0);
    const auto address = reinterpret_cast<std::uintptr_t>(mCoefficients.data());
    mCoefficientSets = mCoefficients.data() +
                       (kSetAlignment - address / sizeof(double) % kSetAlignment) % kSetAlignment;
    mFilledLow = 0;
    mFilledHigh = -1;
    ++mGeneration;
    for (int i = 0; i <= kLastIndex; ++i)
    {
        double frequency = ToneGeneratorBank::frequency(i);
        if (frequency > highest)
        {
            frequency = highest;
        }
        const double g = std::tan(kPi * frequency / rate);
        const double a = 1.0 / (1.0 + g);
        const std::size_t at = static_cast<std::size_t>(i);
        mEntries[at] = g;
        mPairs[2 * at] = g * a;
        mPairs[2 * at + 1] = a;
    }
}

const double* KeyFilterTable::coefficients(double k, int low, int high) noexcept
{
    double* sets = mCoefficientSets;
    const auto fill = [&](int from, int to)
    {
        for (int i = from; i <= to; ++i)
        {
            const double* pair = mPairs.data() + 2 * i;
            const KeyFilter::Coefficients c = KeyFilter::coefficientsFromStage(pair[0], pair[1], k);
            double* set = sets + 4 * i;
            set[0] = c.g;
            set[1] = c.cin;
            set[2] = c.cs2;
            set[3] = c.cs3;
        }
    };
    low = clampIndex(low);
    high = clampIndex(high);
    if (k != mCoefficientK || mFilledLow > mFilledHigh)
    {
        mCoefficientK = k;
        ++mGeneration;
        fill(low, high);
        mFilledLow = low;
        mFilledHigh = high;
        return sets;
    }
    if (low < mFilledLow)
    {
        fill(low, mFilledLow - 1);
        mFilledLow = low;
    }
    if (high > mFilledHigh)
    {
        fill(mFilledHigh + 1, high);
        mFilledHigh = high;
    }
    return sets;
}
