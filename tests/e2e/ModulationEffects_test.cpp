// The effect path's resonators and ensemble, measured through the loaded plug-in from what
// they do to the host input ("Res Mix" 1: the input alone feeds the effect path).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "instrument/ParameterTable.h"
#include "support/HostTransport.h"
#include "support/Patch.h"
#include "support/Signal.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
// "Final" 0.25 centred: 0.25 of the effect path on each side.
constexpr double kFinalGain = 0.25;

// Renders the patch with "Res Mix" 1 and this signal on the left host input (the right one
// silent, so the effect path carries the signal itself); the left output.
std::vector<double> Through(const std::vector<vtest::Setting>& settings,
                            const std::vector<double>& input,
                            const std::vector<vtest::MidiEvent>& events = {})
{
    std::vector<vtest::Setting> patch = {{kResMix, "1"}};
    patch.insert(patch.end(), settings.begin(), settings.end());
    auto plugin = vtest::LoadPatched(kRate, patch);
    if (!plugin)
    {
        return {};
    }
    const std::vector<double> silence(input.size(), 0.0);
    vtest::HostTransport transport(kRate, 120.0);
    return transport.Render(*plugin, static_cast<int>(input.size()), 512, events, &input, &silence)
        .left;
}

// A deterministic white noise in -0.5..0.5 (a 32-bit linear congruential generator).
std::vector<double> Noise(int frames)
{
    std::vector<double> x(static_cast<std::size_t>(frames));
    uint32_t state = 12345;
    for (double& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(state) / 4294967296.0 - 0.5;
    }
    return x;
}

// |H(f)| of an impulse response.
double Magnitude(const std::vector<double>& response, double hz)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * kPi * hz / kRate;
    for (std::size_t n = 0; n < response.size(); ++n)
    {
        sum += response[n] * std::polar(1.0, -w * static_cast<double>(n));
    }
    return std::abs(sum);
}

// The frequency where |H| peaks: a grid of 0.5 % steps from 40 Hz to 16 kHz, then a golden
// section search around the best grid point (a band-pass's magnitude has one peak).
double PeakFrequency(const std::vector<double>& response)
{
    const double step = 1.005;
    double best = 40.0;
    double bestMagnitude = 0.0;
    for (double f = 40.0; f < 16000.0; f *= step)
    {
        const double m = Magnitude(response, f);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    double lo = best / step, hi = best * step;
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    while (hi - lo > 1e-3)
    {
        const double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
        if (Magnitude(response, a) > Magnitude(response, b))
        {
            hi = b;
        }
        else
        {
            lo = a;
        }
    }
    return (lo + hi) / 2.0;
}

struct ResonatorCase
{
    const char* name;
    const char* frequency; // "RS Freq1" to "RS Freq3" alike: one peak three times over
    std::vector<vtest::Setting> patch;
    std::vector<vtest::MidiEvent> events;
    double control; // the smoothed control m that the frequency setting rides on
};

class Resonators : public ::testing::TestWithParam<ResonatorCase>
{
};

// An impulse into the host input once the control has settled (its smoothing pole,
// exp(-2π · 2000 / 44100) a control period, leaves nothing after 100 ms): the response's
// magnitude peaks at the centre frequency 80 + 9920 · b Hz, b = (m + setting)^4, with the
// peak gain 2 of each band-pass, 2/3 of each of the three at full intensity, and "Final".
TEST_P(Resonators, PeakSitsAtTheCentreFrequency)
{
    const ResonatorCase& c = GetParam();
    vtest::ScopedConfigHome home;
    std::vector<vtest::Setting> patch = {{kResIntensity, "1"},
                                         {kResFreq1, c.frequency},
                                         {kResFreq2, c.frequency},
                                         {kResFreq3, c.frequency}};
    patch.insert(patch.end(), c.patch.begin(), c.patch.end());
    const int at = 4410;
    std::vector<double> input(at + 8192, 0.0);
    input[at] = 1.0;
    const std::vector<double> out = Through(patch, input, c.events);
    ASSERT_EQ(out.size(), input.size());
    const std::vector<double> response(out.begin() + at, out.end());
    // The response has died away long before its end, so its magnitude is the filter's.
    EXPECT_LT(std::fabs(response.back()), 1e-9);

    const double b = std::pow(std::stod(c.frequency) + c.control, 4.0);
    const double centre = 80.0 + 9920.0 * b;
    // The search ends within a millihertz; what is left is the response's cut.
    EXPECT_NEAR(PeakFrequency(response), centre, centre * 1e-4);
    EXPECT_NEAR(Magnitude(response, centre), 2.0 * 2.0 / 3.0 * 3.0 * kFinalGain, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Resonators,
    ::testing::Values(
        // Without modulation m = (0.5)^2 = 0.25.
        ResonatorCase{"Lowest", "0", {}, {}, 0.25},     // 118.75 Hz
        ResonatorCase{"Quarter", "0.25", {}, {}, 0.25}, // 700 Hz
        ResonatorCase{"Middle", "0.45", {}, {}, 0.25},  // 2461.8 Hz
        ResonatorCase{"High", "0.6", {}, {}, 0.25},     // 5258.3 Hz
        // "RS Mod" with MG2 near -1 (0.01 Hz, 100 ms in: -1 + 4 · 100 / 99999): m = ((L + 1)/2)^2.
        ResonatorCase{"Mg2Lowers",
                      "0.5",
                      {{kResMod, "on"}, {kMg2Freq, "0.01"}},
                      {},
                      std::pow((4.0 * 100.0 / 99999.0) * 0.5, 2.0)},
        // "RfC Src" "MW" at 0 (-1) through "RS Ext" 0.5: m = (-0.25 + 0.5)^2.
        ResonatorCase{"ExternalSource",
                      "0.5",
                      {{kResCutoffSource, "MW"}, {kResExt, "0.5"}},
                      {{0, 0xB0, 1, 0}},
                      0.0625}),
    [](const ::testing::TestParamInfo<ResonatorCase>& p) { return std::string(p.param.name); });

// At intensity 0 the section is out of the path: the input comes through untouched.
TEST(Resonators, IntensityZeroPassesTheInput)
{
    vtest::ScopedConfigHome home;
    const std::vector<double> input = Noise(8820);
    const std::vector<double> out = Through({{kResIntensity, "0"}, {kResFreq1, "0.3"}}, input);
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_EQ(out[i], input[i] * kFinalGain) << "sample " << i;
    }
}

// Impulses into the ensemble, every 100 ms once the delays have glided to their range: the
// chorus halves the sum of the 7 kHz low-passed signal and its two taps, each delayed 15.5 to
// 16 ms (683.6 to 705.6 samples; the weights keep a and b within 0.964..1 of the 14 ms depth,
// plus 2 ms). The low-pass adds a sample or two of delay.
TEST(Ensemble, TapsStayWithinTheirDelayRangeAndMove)
{
    vtest::ScopedConfigHome home;
    const int spacing = 4410;
    const int impulses = 9;
    std::vector<double> input(static_cast<std::size_t>(spacing * (impulses + 1)), 0.0);
    for (int k = 1; k <= impulses; ++k)
    {
        input[static_cast<std::size_t>(k * spacing)] = 1.0;
    }
    const std::vector<double> out = Through({{kEnsemble, "on"}}, input);
    ASSERT_EQ(out.size(), input.size());
    std::vector<double> centroids;
    for (int k = 1; k <= impulses; ++k)
    {
        SCOPED_TRACE("impulse " + std::to_string(k));
        const auto at = static_cast<std::size_t>(k * spacing);
        // The direct part: the low-pass passes the impulse's area whole, halved.
        double direct = 0.0;
        for (std::size_t i = at; i < at + 50; ++i)
        {
            direct += out[i];
        }
        EXPECT_NEAR(direct, 0.5 * kFinalGain, 1e-6);
        // The delayed part lies in the taps' range and nowhere else; its area is that of the
        // two taps, halved.
        double inRange = 0.0, elsewhere = 0.0, moment = 0.0;
        for (std::size_t i = at + 50; i < at + 2000; ++i)
        {
            const double lag = static_cast<double>(i - at);
            if (lag >= 683.0 - 2.0 && lag <= 706.0 + 4.0)
            {
                inRange += out[i];
                moment += out[i] * lag;
            }
            else
            {
                elsewhere += std::fabs(out[i]);
            }
        }
        EXPECT_NEAR(inRange, 2.0 * 0.5 * kFinalGain, 1e-3);
        EXPECT_LT(elsewhere, 1e-3);
        centroids.push_back(moment / inRange);
        EXPECT_GE(centroids.back(), 683.6);
        EXPECT_LE(centroids.back(), 705.6 + 2.0);
    }
    // The LFOs move the taps: the delays are not the same from impulse to impulse.
    const auto [lo, hi] = std::minmax_element(centroids.begin(), centroids.end());
    EXPECT_GT(*hi - *lo, 1.0) << testing::PrintToString(centroids);
}

} // namespace
