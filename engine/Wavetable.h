#pragma once
// The band-limited waveform tables that every key reads: two sets (sawtooth and triangle) of
// eleven single-cycle tables each. Table t holds 2^(10 - t) harmonics, so a key that steps
// 2^t or more table entries per sample reads a table whose top harmonic stays below half the
// sample rate. The tables are shared by every instance of the process, built once on first use
// and never written afterwards.

#include <cstddef>

class Wavetable
{
  public:
    static constexpr int kSize = 4096; // entries per cycle; phases index it with their top 12 bits
    static constexpr int kSizeBits = 12;
    static constexpr int kTableCount = 11; // 1024 harmonics down to 1, halving per table
    static constexpr int kMaxHarmonics = 1024;

    enum Set
    {
        kSawtooth = 0,
        kTriangle = 1,
        kSetCount = 2
    };

    // Entries of one whole bank of tables: set, table, entry.
    static constexpr std::size_t kTotalEntries =
        static_cast<std::size_t>(kSetCount) * kTableCount * kSize;

    // The shared tables, built on the first call (thread-safe one-time build).
    // [any thread; the first call should come from instance construction]
    static const Wavetable& instance();

    // Table t (0..10) of a set: kSize doubles. [any thread]
    const double* table(Set set, int t) const noexcept { return mEntries + offset(set, t); }

    // Table t of the sawtooth set less itself half a cycle on: entry i holds
    // table(kSawtooth, t)[i] - table(kSawtooth, t)[(i + kSize / 2) % kSize], the difference a
    // square wave forms from two readouts half a cycle apart, laid out as the set's tables
    // (table t from t * kSize on). [any thread]
    const double* halfCycleDifference(int t) const noexcept
    {
        return mHalfCycleDifferences + static_cast<std::size_t>(t) * kSize;
    }

    // Fills out[kTotalEntries] with every table, laid out as table() reads them. Exposed so that
    // benchmarks and tests can time and check the build itself. [any thread]
    static void build(double* out);

  private:
    Wavetable();
    static constexpr std::size_t offset(Set set, int t) noexcept
    {
        return (static_cast<std::size_t>(set) * kTableCount + static_cast<std::size_t>(t)) * kSize;
    }

    double* mEntries;
    double* mHalfCycleDifferences;
};
