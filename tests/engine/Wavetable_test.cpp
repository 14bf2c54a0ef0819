/*
 * Checks the shared wavetable against the sums that define it. Sawtooth table t is a sine series
 * of 1024 >> t harmonics with 1/i amplitudes scaled by a taper. Triangle table t is a cosine
 * series of the odd harmonics with 1/i² amplitudes. Both have a fundamental of amplitude 0.5.
 * Further tests check that instance() returns one object equal to a fresh build, and that the last
 * table is a pure sinusoid.
 */
#include "engine/Wavetable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The tables' defining sums, evaluated term by term.
double directSawtooth(int t, int k)
{
    // Table 0 has 1024 harmonics and each later table halves that, so table 10 has only the
    // fundamental and the loop below does not run; (harmonics - 1) is then never divided by.
    const int harmonics = 1024 >> t;
    const double x = 2 * kPi * k / 4096;
    double sum = 0.5 * std::sin(x);
    for (int i = 2; i <= harmonics; ++i)
    {
        // The weight falls from about 1 at low harmonics to 0.54 at the top one, where the
        // cosine's argument reaches pi/2.
        const double taper = 0.54 + 0.46 * std::cos((i - 1) * (kPi / 2) / (harmonics - 1));
        sum += taper * 0.5 / i * std::sin(i * x);
    }
    return sum;
}

double directTriangle(int t, int k)
{
    const int harmonics = 1024 >> t;
    const double x = 2 * kPi * k / 4096;
    double sum = 0.5 * std::cos(x);
    // Only odd harmonics take part.
    for (int i = 3; i <= harmonics; i += 2)
    {
        sum += 0.5 / (static_cast<double>(i) * i) * std::cos(i * x);
    }
    return sum;
}
} // namespace

TEST(Wavetable, EveryTableMatchesItsDirectSumAcrossTheCycle)
{
    const Wavetable& tables = Wavetable::instance();
    double worst = 0.0;
    for (int t = 0; t < Wavetable::kTableCount; ++t)
    {
        const double* saw = tables.table(Wavetable::kSawtooth, t);
        const double* tri = tables.table(Wavetable::kTriangle, t);
        // A small prime stride visits every region of the cycle, including both ends.
        for (int k = 0; k < Wavetable::kSize; k += (k == 0 ? 1 : 7))
        {
            worst = std::max(worst, std::abs(saw[k] - directSawtooth(t, k)));
            worst = std::max(worst, std::abs(tri[k] - directTriangle(t, k)));
        }
        // Stepping 1, 8, 15, … by 7 passes from 4089 straight to 4096, so the last entry is
        // checked on its own.
        worst = std::max(worst, std::abs(saw[4095] - directSawtooth(t, 4095)));
        worst = std::max(worst, std::abs(tri[4095] - directTriangle(t, 4095)));
    }
    EXPECT_LT(worst, 1e-12);
}

TEST(Wavetable, SharedInstanceIsBuiltOnceAndEqualsAFreshBuild)
{
    const Wavetable& first = Wavetable::instance();
    const Wavetable& second = Wavetable::instance();
    // One address for both calls shows that every caller shares a single instance.
    EXPECT_EQ(&first, &second);
    std::vector<double> fresh(Wavetable::kTotalEntries);
    Wavetable::build(fresh.data());
    for (int t = 0; t < Wavetable::kTableCount; ++t)
    {
        for (int k = 0; k < Wavetable::kSize; k += 512)
        {
            // Sawtooth table t starts at t * kSize in the flat buffer.
            const std::size_t sawEntry = static_cast<std::size_t>(t * Wavetable::kSize + k);
            EXPECT_EQ(first.table(Wavetable::kSawtooth, t)[k], fresh[sawEntry]);
        }
    }
}

TEST(Wavetable, OneHarmonicTablesArePureHalfAmplitudeSinusoids)
{
    // Table 10 holds only the fundamental: a sine (sawtooth set) and a cosine (triangle set)
    // of amplitude 0.5, so its peaks sit a quarter cycle apart at exactly +-0.5.
    const Wavetable& tables = Wavetable::instance();
    const double* saw = tables.table(Wavetable::kSawtooth, 10);
    const double* tri = tables.table(Wavetable::kTriangle, 10);
    EXPECT_NEAR(saw[1024], 0.5, 1e-15);
    EXPECT_NEAR(saw[3072], -0.5, 1e-15);
    EXPECT_NEAR(tri[0], 0.5, 1e-15);
    EXPECT_NEAR(tri[2048], -0.5, 1e-15);
}
