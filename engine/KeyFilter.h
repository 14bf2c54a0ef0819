#pragma once
// The key filter ("LP"): two cascaded one-pole low-pass stages with trapezoidal integrators,
// solved without delay, and a resonance path that feeds k times the output, high-passed by a
// third one-pole stage of the same cutoff, back into the second stage. Positive feedback is
// boosted by 1.17, which makes the resonance asymmetric. Cutoff is a pitch index; its
// pre-warped gain tan(pi f / R) comes from a per-rate table, so no transcendental function
// runs per sample.

#include <cstdint>
#include <limits>
#include <vector>

class KeyVoiceBank;

// tan(pi freq(i) / R) for cutoff indices 0..17280 at one sample rate. [built at reset]
class KeyFilterTable
{
  public:
    static constexpr int kLastIndex = 17280;

    // Rebuilds the table for a sample rate (taken in single precision). Allocates.
    // [any thread, instance lock]
    void build(double sampleRate);

    // A cutoff index limited to the table. [any thread]
    static int clampIndex(int index) noexcept
    {
        return index < 0 ? 0 : (index > kLastIndex ? kLastIndex : index);
    }

    // Pre-warped gain g for a cutoff index, the end entries beyond the table. [audio thread]
    double gain(int index) const noexcept
    {
        return mEntries[static_cast<std::size_t>(clampIndex(index))];
    }

    // The parts of the coefficients that depend on the cutoff alone, a = 1 / (1 + g) and
    // G = g a, computed at the build exactly as a voice would compute them, side by side for
    // an index (G at 2 i, a at 2 i + 1). [audio thread]
    const double* stagePairs() const noexcept { return mPairs.data(); }

    // The gains themselves, and whether the table has been built. [any thread, instance lock]
    const double* data() const noexcept { return mEntries.data(); }
    bool empty() const noexcept { return mEntries.empty(); }

    // The whole coefficient sets {G, C_in, C_s2, C_s3} for resonance k, computed as a voice
    // computes them, side by side for an index (index i from 4 i on), filled at least for the
    // indices low..high (limited to the table). Sets computed earlier for the same k stay, so a
    // cutoff sweep computes each index once; another k starts afresh. Call after build().
    // [audio thread]
    const double* coefficients(double k, int low, int high) noexcept;
    // Changes whenever sets computed earlier may change (a new build or another k). [audio
    // thread]
    std::uint64_t generation() const noexcept { return mGeneration; }

  private:
    std::vector<double> mEntries;
    std::vector<double> mPairs;
    static constexpr std::size_t kSetAlignment = 8; // doubles to a cache line
    std::vector<double> mCoefficients;
    double* mCoefficientSets = nullptr;
    double mCoefficientK = 0.0;
    int mFilledLow = 0; // the indices whose sets hold (none while low > high)
    int mFilledHigh = -1;
    std::uint64_t mGeneration = 0;
};

class KeyFilter
{
  public:
    // The dither's start value; it alternates sign every sample and keeps the integrators
    // away from denormal numbers.
    static constexpr double kDither = 1e-13;
    // Positive feedback gain of the resonance path.
    static constexpr double kPositiveFeedback = 1.17;

    // The table and the plug-in's cutoff-modulation buffer (one entry per sample of the
    // control period). Forgets the cached coefficients, which belonged to the old table.
    // [any thread, instance lock]
    void setTable(const KeyFilterTable* table, const std::int32_t* cutoffModulation) noexcept
    {
        mTable = table;
        mCutoffModulation = cutoffModulation;
        invalidateCoefficients();
    }

    // Cutoff index without per-sample modulation, and the resonance k. [audio thread]
    void setCutoffIndex(int index) noexcept { mCutoffIndex = index; }
    void setResonance(double k) noexcept { mK = k; }
    int cutoffIndex() const noexcept { return mCutoffIndex; }
    double resonance() const noexcept { return mK; }

    // Filters n samples in place, reading the cutoff modulation from entry q. [audio thread]
    void process(double* samples, int sampleCount, int position) noexcept
    {
        for (int i = 0; i < sampleCount; ++i)
        {
            samples[i] = tick(samples[i], mCutoffModulation[position + i]);
        }
    }

    // One sample with the given cutoff-modulation offset. [audio thread]
    double tick(double x, std::int32_t cutoffOffset) noexcept
    {
        const int c = mCutoffIndex + cutoffOffset;
        if (c != mCachedIndex || mK != mCachedK)
        {
            computeCoefficients(c);
        }
        const double t = -mDither;
        mDither = t;
        mS1 += t;
        mS2 += t;
        mS3 += t;
        const double w1 = ((x + t) - mS1) * mG;
        const double y1 = mS1 + w1;
        mS1 = y1 + w1;
        double f = mS2 * mCs2 + mS3 * mCs3;
        if (f > 0.0)
        {
            f = f * kPositiveFeedback;
        }
        const double w2 = ((y1 + f) * mCin - mS2) * mG;
        const double y2 = mS2 + w2;
        mS2 = y2 + w2;
        const double w3 = (mK * y2 - mS3) * mG;
        mS3 = mS3 + 2.0 * w3;
        return y2;
    }

    // Coefficients for cutoff index c and the current k; a pure function of both (and the
    // table), so any path that computes them gets the same numbers. [audio thread]
    struct Coefficients
    {
        double g, cin, cs2, cs3;
    };
    static Coefficients coefficients(double gain, double k) noexcept
    {
        const double a = 1.0 / (1.0 + gain);
        return coefficientsFromStage(gain * a, a, k);
    }
    // The same from the cutoff-only parts G and a (see KeyFilterTable::stagePairs).
    // [any thread]
    static Coefficients coefficientsFromStage(double g, double a, double k) noexcept
    {
        return {g, 1.0 / (1.0 - k * g + k * (g * g)), k * (1.0 - g) * a, -a};
    }

    // The coefficients in use and the index and k they belong to, for tests.
    // [audio thread or instance lock]
    Coefficients cachedCoefficients() const noexcept { return {mG, mCin, mCs2, mCs3}; }
    int cachedIndex() const noexcept { return mCachedIndex; }

    // States for tests. [audio thread or instance lock]
    double s1() const noexcept { return mS1; }
    double s2() const noexcept { return mS2; }
    double s3() const noexcept { return mS3; }

  private:
    friend class KeyVoiceBank;

    void invalidateCoefficients() noexcept
    {
        mCachedIndex = -1;
        mCachedK = kNoResonance;
        mG = mCin = mCs2 = mCs3 = 0.0;
    }
    void computeCoefficients(int c) noexcept
    {
        const double* pair = mTable->stagePairs() + 2 * KeyFilterTable::clampIndex(c);
        const Coefficients k = coefficientsFromStage(pair[0], pair[1], mK);
        mG = k.g;
        mCin = k.cin;
        mCs2 = k.cs2;
        mCs3 = k.cs3;
        mCachedIndex = c;
        mCachedK = mK;
    }

    const KeyFilterTable* mTable = nullptr;
    const std::int32_t* mCutoffModulation = nullptr;
    int mCutoffIndex = 0;
    double mK = 0.01; // resonance with "Peak" at 0
    double mG = 0.0, mCin = 0.0, mCs2 = 0.0, mCs3 = 0.0;
    // No k compares equal to NaN, so the first sample after construction or a new table
    // always computes the coefficients, whatever its cutoff index.
    static constexpr double kNoResonance = std::numeric_limits<double>::quiet_NaN();
    int mCachedIndex = -1;
    double mCachedK = kNoResonance;
    double mS1 = 0.0, mS2 = 0.0, mS3 = 0.0;
    double mDither = kDither;
};
