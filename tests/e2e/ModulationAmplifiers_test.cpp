// The amplifiers, voltage processors, GEG, amplitude modulation, MG1's waveforms and the S&H,
// read through the loaded plug-in. With "Res Mix" 1 and a steady 0.5 on both host inputs the
// effect path carries exactly 1.0, so each output sample is "Final"'s 0.25 times the VCA factor
// times the amplitude-modulation factor of that sample.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "instrument/ParameterTable.h"
#include "support/HostTransport.h"
#include "support/Patch.h"
#include "support/Signal.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr int kPeriod = 44; // control period at 44100 Hz
// "Final" 0.25 centred: 0.25 of the effect path on each side.
constexpr double kFinalGain = 0.25;

vtest::MidiEvent Note(int at, int key)
{
    return {at, 0x90, static_cast<uint8_t>(key), 100};
}
vtest::MidiEvent Off(int at, int key)
{
    return {at, 0x80, static_cast<uint8_t>(key), 0};
}
vtest::MidiEvent Cc(int at, int controller, int value)
{
    return {at, 0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)};
}

// Renders the probe: the patch with "Res Mix" 1 over a steady input, events at their offsets;
// returns the left output divided by "Final"'s gain, so 1.0 is the input passed whole.
std::vector<double> Probe(const std::vector<vtest::Setting>& settings,
                          const std::vector<vtest::MidiEvent>& events, int frames)
{
    std::vector<vtest::Setting> patch = {{kResMix, "1"}};
    patch.insert(patch.end(), settings.begin(), settings.end());
    auto plugin = vtest::LoadPatched(kRate, patch);
    if (!plugin)
    {
        return {};
    }
    const std::vector<double> input = vtest::SteadyInput(frames, 0.5);
    vtest::HostTransport transport(kRate, 120.0);
    vtest::StereoBuffer out = transport.Render(*plugin, frames, 512, events, &input, &input);
    EXPECT_EQ(out.left, out.right);
    for (double& x : out.left)
    {
        x /= kFinalGain;
    }
    return out.left;
}

// ---- Amplifiers and voltage processors ----------------------------------------------------

struct AmplifierCase
{
    const char* name;
    std::vector<vtest::Setting> patch;
    std::vector<vtest::MidiEvent> events; // at 0, acting from the first control period
    double factor;                        // the VCA factor from the definitions
};

class Amplifier : public ::testing::TestWithParam<AmplifierCase>
{
};

TEST_P(Amplifier, ScalesTheEffectPath)
{
    const AmplifierCase& c = GetParam();
    vtest::ScopedConfigHome home;
    const std::vector<double> out = Probe(c.patch, c.events, 2205);
    ASSERT_FALSE(out.empty());
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_NEAR(out[i], c.factor, 1e-12) << "sample " << i;
    }
}

constexpr double kMw100 = 2.0 * 100.0 / 127.0 - 1.0; // "MW" at 100
constexpr double kMwPlus32 = 32.0 / 127.0;           // "MW+" at 32

INSTANTIATE_TEST_SUITE_P(
    Definitions, Amplifier,
    ::testing::Values(
        AmplifierCase{"NoSourceIsUnity", {}, {}, 1.0},
        AmplifierCase{"Vca1FollowsItsSource", {{kVca1Source, "MW+"}}, {Cc(0, 1, 32)}, kMwPlus32},
        // A source at or below 0 shuts the amplifier; it never inverts.
        AmplifierCase{"Vca1ShutsBelowZero", {{kVca1Source, "MW"}}, {Cc(0, 1, 32)}, 0.0},
        // The GEG idles at level 0.
        AmplifierCase{"Vca1IdleGegShuts", {{kVca1Geg, "on"}}, {}, 0.0},
        AmplifierCase{"Vca1SourceWinsOverGeg",
                      {{kVca1Geg, "on"}, {kVca1Source, "MW+"}},
                      {Cc(0, 1, 32)},
                      kMwPlus32},
        // VC1 from controller 7 at 100 multiplies.
        AmplifierCase{"Vca2MultipliesVca1",
                      {{kVca1Source, "MW+"}, {kVca2Source, "VC1"}, {kVc1Source, "7"}},
                      {Cc(0, 1, 32), Cc(0, 7, 100)},
                      kMwPlus32 * 100.0 / 127.0},
        // VP1 with A 1, B -1 passes its source.
        AmplifierCase{"Vp1PassesIntoVca2",
                      {{kVca2Vp1, "on"}, {kVp1Source, "MW"}, {kVp1A, "1"}, {kVp1B, "-1"}},
                      {Cc(0, 1, 100)},
                      kMw100},
        // A 1, B 0 turns the bipolar wheel into 0..1.
        AmplifierCase{"Vp1MakesBipolarUnipolar",
                      {{kVca2Vp1, "on"}, {kVp1Source, "MW"}, {kVp1A, "1"}, {kVp1B, "0"}},
                      {Cc(0, 1, 32)},
                      (2.0 * 32.0 / 127.0 - 1.0 + 1.0) * 0.5},
        // A below B inverts: 0 at +1, 1 at -1.
        AmplifierCase{"Vp1Inverts",
                      {{kVca1Source, "VP1"}, {kVp1Source, "MW"}, {kVp1A, "0"}, {kVp1B, "1"}},
                      {Cc(0, 1, 32)},
                      1.0 - (2.0 * 32.0 / 127.0) * 0.5},
        // "VCA2 Src" wins over "VCA2 VP1".
        AmplifierCase{"Vca2SourceWinsOverVp1",
                      {{kVca2Vp1, "on"},
                       {kVp1Source, "MW"},
                       {kVp1A, "1"},
                       {kVp1B, "1"},
                       {kVca2Source, "MW+"}},
                      {Cc(0, 1, 32)},
                      kMwPlus32},
        // "VP2 Sel" "VP1 Input": VP2 rescales VP1's input with its own A and B.
        AmplifierCase{"Vp2TakesVp1Input",
                      {{kVca1Source, "VP2"},
                       {kVp1Source, "MW"},
                       {kVp1A, "-1"},
                       {kVp1B, "-1"},
                       {kVp2Select, "VP1 Input"},
                       {kVp2A, "1"},
                       {kVp2B, "0.2"}},
                      {Cc(0, 1, 100)},
                      0.8 * (kMw100 + 1.0) * 0.5 + 0.2},
        AmplifierCase{"Vp2OwnInput",
                      {{kVca1Source, "VP2"}, {kVp2Source, "MW+"}, {kVp2A, "0.5"}, {kVp2B, "0.9"}},
                      {Cc(0, 1, 32)},
                      -0.4 * (kMwPlus32 + 1.0) * 0.5 + 0.9}),
    [](const ::testing::TestParamInfo<AmplifierCase>& p) { return std::string(p.param.name); });

// ---- GEG timing --------------------------------------------------------------------------

struct GegCase
{
    const char* name;
    const char* delay;
    const char* attack;
    const char* release;
    // Times of the time law T(x) = 10^(4.5 x - 2.3) s: the delay and release run for T, the
    // attack for 3 T (from 0 to 0.999: ln 1000 / ln 10 = 3 time constants of the law).
    double delaySeconds, attackSeconds, releaseSeconds;
};

class GegTiming : public ::testing::TestWithParam<GegCase>
{
};

double LawSeconds(double x)
{
    return std::pow(10.0, 4.5 * x - 2.3);
}

TEST_P(GegTiming, DelayAttackAndReleaseFollowTheTimeLaw)
{
    const GegCase& c = GetParam();
    vtest::ScopedConfigHome home;
    // The key starts the GEG at sample 0; its note-off at 0.2 s acts at the control period
    // it falls in (8800) and releases it.
    const int noteOff = 8820;
    const int releaseFrom = noteOff / kPeriod * kPeriod;
    const std::vector<double> level = Probe({{kVca1Geg, "on"},
                                             {kGegTrigger, "1"},
                                             {kGegDelay, c.delay},
                                             {kGegAttack, c.attack},
                                             {kGegRelease, c.release}},
                                            {Note(0, 60), Off(noteOff, 60)}, 22050);
    ASSERT_FALSE(level.empty());
    int opened = -1, full = -1, closed = -1;
    for (int i = 0; i < static_cast<int>(level.size()); ++i)
    {
        const double v = level[static_cast<std::size_t>(i)];
        if (opened < 0 && v > 0.0)
        {
            opened = i;
        }
        // Without "GEG Auto" the level is set to exactly 1 when the attack ends.
        if (full < 0 && v == 1.0)
        {
            full = i;
        }
        if (i > releaseFrom && closed < 0 && v == 0.0)
        {
            closed = i;
        }
    }
    // The law is a continuous exponential, the GEG steps it once a sample: the step count
    // differs from the continuous time by about half the coefficient (0.6 % at the fastest
    // setting), plus a sample at each stage's end.
    const auto near = [](double samples, double seconds)
    { return std::fabs(samples - seconds * kRate) <= seconds * kRate * 0.01 + 2.0; };
    EXPECT_PRED2(near, opened, c.delaySeconds);
    EXPECT_PRED2(near, full - opened, c.attackSeconds);
    EXPECT_PRED2(near, closed - releaseFrom, c.releaseSeconds);
    // Held at full level from the attack's end to the note-off.
    EXPECT_EQ(level[static_cast<std::size_t>(releaseFrom - 1)], 1.0);
}

INSTANTIATE_TEST_SUITE_P(Settings, GegTiming,
                         ::testing::Values(
                             // The defaults: 5 ms delay, 15 ms attack, 5 ms release.
                             GegCase{"Defaults", "0", "0", "0", LawSeconds(0.0),
                                     3.0 * LawSeconds(0.0), LawSeconds(0.0)},
                             GegCase{"Slower", "0.2", "0.1", "0.3", LawSeconds(0.2),
                                     3.0 * LawSeconds(0.1), LawSeconds(0.3)}),
                         [](const ::testing::TestParamInfo<GegCase>& p)
                         { return std::string(p.param.name); });

// ---- Amplitude modulation and MG1's waveforms ---------------------------------------------

// MG1 at 100 Hz: a period of 44100 / 100 = 441 samples.
constexpr double kMg1Hz = 100.0;

struct AmCase
{
    const char* intensity;
    double lowFactor; // MG1 at -1: 1 - 2 · "AM Int"
};

// A square MG1 swings between +1 (factor 1) and -1 (factor 1 - 2 · "AM Int"): 1 inverts the
// effect path, 0.5 silences it, 0 leaves it alone.
TEST(AmplitudeModulation, SquareMg1SwingsBetweenUnityAndOneMinusTwiceTheIntensity)
{
    vtest::ScopedConfigHome home;
    for (const AmCase& c : {AmCase{"1", -1.0}, AmCase{"0.5", 0.0}, AmCase{"0.25", 0.5}})
    {
        SCOPED_TRACE(c.intensity);
        const std::vector<double> out = Probe(
            {{kAmMod, "on"}, {kAmIntensity, c.intensity}, {kMg1Wave, "Square"}, {kMg1Freq, "100"}},
            {}, 4410);
        ASSERT_FALSE(out.empty());
        std::set<double> levels(out.begin(), out.end());
        EXPECT_EQ(levels, (std::set<double>{c.lowFactor, 1.0}));
        const auto high = std::count(out.begin(), out.end(), 1.0);
        // Half of each whole cycle high (the first sample of the render is the end of a cycle).
        EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(out.size()), 0.5, 0.01);
    }
}

struct WaveCase
{
    const char* wave;
    double hz;             // measured cycle rate, 0 for the noises
    double risingFraction; // of sample-to-sample steps that go up
    double lagOneCorrelation;
};

class Mg1Wave : public ::testing::TestWithParam<WaveCase>
{
};

// MG1 read back from the output through "AM" with "AM Int" 0.5: the factor is (MG1 + 1) / 2.
TEST_P(Mg1Wave, ShowsItsShapeThroughAmplitudeModulation)
{
    const WaveCase& c = GetParam();
    vtest::ScopedConfigHome home;
    std::vector<double> mg1 = Probe(
        {{kAmMod, "on"}, {kAmIntensity, "0.5"}, {kMg1Wave, c.wave}, {kMg1Freq, "100"}}, {}, 22050);
    ASSERT_FALSE(mg1.empty());
    for (double& x : mg1)
    {
        x = 2.0 * x - 1.0;
    }
    EXPECT_GE(*std::min_element(mg1.begin(), mg1.end()), -1.0 - 1e-12);
    EXPECT_LE(*std::max_element(mg1.begin(), mg1.end()), 1.0 + 1e-12);
    std::size_t rising = 0;
    double products = 0.0, squares = 0.0;
    for (std::size_t i = 1; i < mg1.size(); ++i)
    {
        rising += mg1[i] > mg1[i - 1] ? 1 : 0;
        products += mg1[i] * mg1[i - 1];
        squares += mg1[i] * mg1[i];
    }
    const double steps = static_cast<double>(mg1.size() - 1);
    // One step in a 441-sample cycle differs from the rest (the wrap).
    EXPECT_NEAR(static_cast<double>(rising) / steps, c.risingFraction, 0.01);
    EXPECT_NEAR(products / squares, c.lagOneCorrelation, 0.05);
    if (c.hz > 0.0)
    {
        EXPECT_NEAR(vtest::MeasureFrequency(mg1, kRate, 0, mg1.size()), c.hz, 0.01);
    }
}

// Lag-one correlations: a 441-sample ramp or triangle changes little from sample to sample
// (near 1); the raw generator's draws are uncorrelated (near 0); the economy pink filter keeps
// most of each draw's weight in its slow poles (0.99765 and 0.963), so "White Noise" (the
// filtered one, as the list has it) stays well above 0.5.
INSTANTIATE_TEST_SUITE_P(Waveforms, Mg1Wave,
                         ::testing::Values(WaveCase{"Triangle", kMg1Hz, 0.5, 1.0},
                                           WaveCase{"Saw Dn", kMg1Hz, 0.0, 1.0},
                                           WaveCase{"Saw Up", kMg1Hz, 1.0, 1.0},
                                           WaveCase{"Square", kMg1Hz, 0.0, 1.0},
                                           WaveCase{"Pink Noise", 0.0, 0.5, 0.0}),
                         [](const ::testing::TestParamInfo<WaveCase>& p)
                         {
                             std::string name = p.param.wave;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

TEST(Mg1Wave, WhiteNoiseIsThePinkFilteredDraws)
{
    vtest::ScopedConfigHome home;
    std::vector<double> mg1 =
        Probe({{kAmMod, "on"}, {kAmIntensity, "0.5"}, {kMg1Wave, "White Noise"}}, {}, 22050);
    ASSERT_FALSE(mg1.empty());
    double products = 0.0, squares = 0.0;
    for (std::size_t i = 1; i < mg1.size(); ++i)
    {
        const double a = 2.0 * mg1[i] - 1.0, b = 2.0 * mg1[i - 1] - 1.0;
        products += a * b;
        squares += a * a;
    }
    EXPECT_GT(products / squares, 0.5);
}

// ---- Sample and hold ---------------------------------------------------------------------

// White noise sampled ten times a second: the held value, mapped to 0..1 by VP1 (A 1, B 0) into
// VCA1, changes every 100 control periods (4400 samples), always at a period's start.
TEST(SampleAndHold, StepsOncePerClockCycle)
{
    vtest::ScopedConfigHome home;
    const std::vector<double> out = Probe({{kShInput, "Rnd"},
                                           {kShFreq, "10"},
                                           {kVp1Source, "S/H"},
                                           {kVp1A, "1"},
                                           {kVp1B, "0"},
                                           {kVca1Source, "VP1"}},
                                          {}, 44100);
    ASSERT_FALSE(out.empty());
    std::vector<int> steps;
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        if (out[i] != out[i - 1])
        {
            steps.push_back(static_cast<int>(i));
        }
    }
    ASSERT_GE(steps.size(), 9u) << testing::PrintToString(steps);
    for (std::size_t k = 0; k < steps.size(); ++k)
    {
        EXPECT_EQ(steps[k] % kPeriod, 0) << steps[k];
        if (k > 0)
        {
            EXPECT_EQ(steps[k] - steps[k - 1], 4400);
        }
    }
    std::set<double> held(out.begin() + steps[0], out.end());
    EXPECT_EQ(held.size(), steps.size()); // a fresh value each cycle
}

} // namespace
