#include "engine/Wavetable.h"

#include "engine/InverseFft.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kSize = Wavetable::kSize;

// Storage of the shared tables (704 KiB) and of the sawtooth set's half-cycle differences
// (352 KiB), written once by the first instance() call.
alignas(64) double gEntries[Wavetable::kTotalEntries];
alignas(64) double gHalfCycleDifferences[Wavetable::kTableCount * Wavetable::kSize];

// Harmonic i of table t in the sawtooth set: 1/i fall-off with a raised-cosine taper from 1.0
// at the fundamental to 0.54 at the table's top harmonic (a Hamming-shaped window).
double sawtoothWeight(int harmonicCount, int i)
{
    if (i == 1)
    {
        return 0.5;
    }
    return (0.54 + 0.46 * std::cos((i - 1) * (kPi / 2) / (harmonicCount - 1))) * 0.5 / i;
}

// Odd harmonics with 1/i^2 fall-off, no taper.
double triangleWeight(int i)
{
    return i == 1 ? 0.5 : 0.5 / (static_cast<double>(i) * i);
}

} // namespace

void Wavetable::build(double* out)
{
    // One transform yields both sets of a table: with spectrum bins i and N - i holding
    // (c + s)/2 and (c - s)/2 for cosine weight c and sine weight s, the real part of the
    // inverse transform is the cosine (triangle) sum and the imaginary part the sine
    // (sawtooth) sum.
    // The transform keeps each entry within about 1e-15 of its direct sum, far below the
    // 1e-12 the tables must match.
    const InverseFft fft(kSizeBits);
    std::vector<double> re(kSize), im(kSize);
    for (int t = 0; t < kTableCount; ++t)
    {
        const int harmonicCount = kMaxHarmonics >> t;
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        for (int i = 1; i <= harmonicCount; ++i)
        {
            const double s = sawtoothWeight(harmonicCount, i);
            const double c = (i % 2 == 1) ? triangleWeight(i) : 0.0;
            re[static_cast<std::size_t>(i)] = (c + s) / 2;
            re[static_cast<std::size_t>(kSize - i)] = (c - s) / 2;
        }
        fft.run(re.data(), im.data());
        double* saw = out + offset(kSawtooth, t);
        double* tri = out + offset(kTriangle, t);
        for (int k = 0; k < kSize; ++k)
        {
            tri[k] = re[static_cast<std::size_t>(k)];
            saw[k] = im[static_cast<std::size_t>(k)];
        }
    }
}

Wavetable::Wavetable() : mEntries(gEntries), mHalfCycleDifferences(gHalfCycleDifferences)
{
    build(gEntries);
    for (int t = 0; t < kTableCount; ++t)
    {
        const double* saw = gEntries + offset(kSawtooth, t);
        double* difference = gHalfCycleDifferences + static_cast<std::size_t>(t) * kSize;
        for (int i = 0; i < kSize; ++i)
        {
            difference[i] = saw[i] - saw[(i + kSize / 2) % kSize];
        }
    }
}

const Wavetable& Wavetable::instance()
{
    // A function-local static is built exactly once even when two threads arrive together.
    static const Wavetable shared;
    return shared;
}
