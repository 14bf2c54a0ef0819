#include "modulation/NoiseGenerator.h"
#include "modulation/ResonatorPeak.h"

#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double kRate = 44100.0;
constexpr int kControlPeriod = 44;
constexpr std::size_t kFftSize = 8192;

struct Measured
{
    double peakHz;
    double peakGain;
};

// Drives one peak at full intensity with white noise, one frequency control per control
// period at the shared control m, and measures the band-pass y, which at full intensity is
// all of the blend: out = 2/3 y.
Measured measureBandPass(double setting, double sharedControl)
{
    ResonatorPeak peak;
    peak.setSampleRate(kRate);
    peak.setFrequency(setting);
    peak.setIntensity(1.0);
    NoiseGenerator noise;
    const std::size_t total = kFftSize * 48;
    std::vector<double> in(total);
    std::vector<double> bandPass(total);
    for (double& u : in)
    {
        u = noise.draw();
    }
    for (std::size_t start = 0; start < total; start += kControlPeriod)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kControlPeriod, total - start));
        peak.updateFrequency(sharedControl);
        std::vector<double> out(static_cast<std::size_t>(n), 0.0);
        peak.process(&in[start], out.data(), n);
        for (int i = 0; i < n; ++i)
        {
            bandPass[start + static_cast<std::size_t>(i)] = 1.5 * out[static_cast<std::size_t>(i)];
        }
    }
    const std::vector<double> h = spectrum::transferMagnitude(in, bandPass, kFftSize);
    const std::size_t best =
        static_cast<std::size_t>(std::max_element(h.begin() + 1, h.end()) - h.begin());
    // Parabolic interpolation of the peak on a log scale refines it within the bin.
    const double a = std::log(h[best - 1]);
    const double b = std::log(h[best]);
    const double c = std::log(h[best + 1]);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return {(static_cast<double>(best) + offset) * kRate / static_cast<double>(kFftSize), h[best]};
}

} // namespace

TEST(ResonatorPeak, MeasuredCentreFrequencyFollowsTheFourthPowerLaw)
{
    // With m = 0 the smoothed control stays 0, so x is the setting and b = x^4.
    for (double setting : {0.3, 0.5, 0.7, 0.85, 0.95})
    {
        const double expectedHz = 80.0 + 9920.0 * std::pow(setting, 4.0);
        const Measured measured = measureBandPass(setting, 0.0);
        const double binHz = kRate / static_cast<double>(kFftSize);
        EXPECT_NEAR(measured.peakHz, expectedHz, std::max(binHz, 0.01 * expectedHz))
            << "setting " << setting;
        EXPECT_NEAR(measured.peakGain, 2.0, 0.1) << "setting " << setting;
    }
}

TEST(ResonatorPeak, SharedControlMovesEveryPeakAndSettles)
{
    struct Case
    {
        double mg2, external, m;
    };
    // ((L + K) / 2 + 1/2)^2: no modulation gives 0.25, a negative sum of -2 folds back to it.
    for (const Case c : {Case{0.0, 0.0, 0.25}, Case{1.0, 0.0, 1.0}, Case{-1.0, 0.0, 0.0},
                         Case{-1.0, -1.0, 0.25}, Case{0.5, -0.5, 0.25}})
    {
        EXPECT_DOUBLE_EQ(ResonatorPeak::sharedControl(c.mg2, c.external), c.m);
    }

    // MG2 at +1 (m = 1): the smoothed control settles at 1, every peak clamps at 10 kHz.
    ResonatorPeak peak;
    peak.setSampleRate(kRate);
    peak.setFrequency(0.0);
    for (int i = 0; i < 200; ++i)
    {
        peak.updateFrequency(1.0);
    }
    EXPECT_NEAR(peak.centreHz(), 10000.0, 1e-9);
    // The steady m = 0.25 puts a setting of 0 at b = 0.25^4: 118.75 Hz.
    for (int i = 0; i < 200; ++i)
    {
        peak.updateFrequency(0.25);
    }
    EXPECT_NEAR(peak.centreHz(), 118.75, 1e-6);
}

TEST(ResonatorPeak, IntensityZeroPassesTheInputThroughThreePeaks)
{
    ResonatorPeak peaks[3];
    const double settings[3] = {0.2, 0.5, 0.8};
    for (int k = 0; k < 3; ++k)
    {
        peaks[k].setSampleRate(kRate);
        peaks[k].setFrequency(settings[k]);
        peaks[k].setIntensity(0.0);
    }
    NoiseGenerator noise;
    std::vector<double> in(kControlPeriod);
    for (int period = 0; period < 100; ++period)
    {
        for (double& u : in)
        {
            u = noise.draw();
        }
        std::vector<double> out(kControlPeriod, 0.0);
        for (ResonatorPeak& peak : peaks)
        {
            peak.updateFrequency(0.25);
            peak.process(in.data(), out.data(), kControlPeriod);
        }
        for (int i = 0; i < kControlPeriod; ++i)
        {
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], in[static_cast<std::size_t>(i)], 1e-12);
        }
    }
}
