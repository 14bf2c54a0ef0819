// Host tempo through the loaded plug-in: generators locked to host divisions run at the
// division's length, the S&H steps on them, and the dividers follow the song position, restart
// when it jumps back and run on while the transport stands.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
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
constexpr int kBlock = 512;
// "Final" 0.25 centred: 0.25 of the effect path on each side.
constexpr double kFinalGain = 0.25;
// The GEG's default delay in samples (see ModulationTriggers).
constexpr int kGegDelay = 220;

// One stretch of host time: where the transport stands at its start, whether it plays, and
// how long it lasts.
struct Stretch
{
    double ppq;
    bool playing;
    int frames;
};

// Renders the patch with "Res Mix" 1 over a steady input through the stretches, one after
// the other; the output divided by "Final"'s gain.
std::vector<double> Probe(const std::vector<vtest::Setting>& settings, double tempo,
                          const std::vector<Stretch>& stretches)
{
    std::vector<vtest::Setting> patch = {{kResMix, "1"}};
    patch.insert(patch.end(), settings.begin(), settings.end());
    auto plugin = vtest::LoadPatched(kRate, patch, kBlock);
    if (!plugin)
    {
        return {};
    }
    vtest::HostTransport transport(kRate, tempo);
    std::vector<double> all;
    for (const Stretch& s : stretches)
    {
        transport.ppq = s.ppq;
        transport.playing = s.playing;
        const std::vector<double> input = vtest::SteadyInput(s.frames, 0.5);
        const vtest::StereoBuffer out =
            transport.Render(*plugin, s.frames, kBlock, {}, &input, &input);
        for (double x : out.left)
        {
            all.push_back(x / kFinalGain);
        }
    }
    return all;
}

struct SyncCase
{
    const char* name;
    std::vector<vtest::Setting> patch;
    double tempo;
    double hz; // beats a second over the division's length in beats
};

class HostSync : public ::testing::TestWithParam<SyncCase>
{
};

// The generator is read back as a bipolar signal: MG1 through "AM" at 0.5 ((MG1 + 1) / 2), MG2
// through VP1 (A 1, B 0) into VCA1 ((MG2 + 1) / 2).
TEST_P(HostSync, GeneratorRunsAtTheDivisionsLength)
{
    const SyncCase& c = GetParam();
    vtest::ScopedConfigHome home;
    std::vector<double> signal = Probe(c.patch, c.tempo, {{0.0, true, 3 * 44100}});
    ASSERT_FALSE(signal.empty());
    for (double& x : signal)
    {
        x = 2.0 * x - 1.0;
    }
    // The first cycle is left out: the plug-in takes its first block's transport as news at
    // the second block, where a playing transport restarts every divider once. Later cycles
    // start on the song's grid, but a divider is seen up to two control periods late
    // (ModulationTriggers says why): each measured crossing may move by that much.
    const auto from = static_cast<std::size_t>(kRate / c.hz);
    const double span = static_cast<double>(signal.size() - from) / kRate - 1.0 / c.hz;
    EXPECT_NEAR(vtest::MeasureFrequency(signal, kRate, from, signal.size()), c.hz,
                c.hz * 2.0 * kPeriod / (span * kRate) + 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Divisions, HostSync,
    ::testing::Values(
        // "1/4" at 120 beats a minute: 0.5 s a cycle.
        SyncCase{"Mg1QuarterAt120",
                 {{kAmMod, "on"}, {kAmIntensity, "0.5"}, {kMg1Wave, "Saw Up"}, {kMg1Host, "1/4"}},
                 120.0,
                 2.0},
        // "1/8T" (a third of a beat) at 90: 1.5 beats a second, 4.5 cycles a second.
        SyncCase{
            "Mg1EighthTripletAt90",
            {{kAmMod, "on"}, {kAmIntensity, "0.5"}, {kMg1Wave, "Triangle"}, {kMg1Host, "1/8T"}},
            90.0,
            4.5},
        // "1/4." (one and a half beats) at 150: 2.5 beats a second over 1.5.
        SyncCase{"Mg2DottedQuarterAt150",
                 {{kMg2Host, "1/4."},
                  {kVp1Source, "MG2"},
                  {kVp1A, "1"},
                  {kVp1B, "0"},
                  {kVca1Source, "VP1"}},
                 150.0,
                 2.5 / 1.5}),
    [](const ::testing::TestParamInfo<SyncCase>& p) { return std::string(p.param.name); });

// The S&H on "1/16" at 120 beats a minute takes a new value every 5512.5 samples, stepping at
// control periods: each step 5500 or 5544 samples after the last (within a period of the
// grid, and the divider may be seen one period late), on average the division's length.
TEST(HostSync, SampleAndHoldStepsOnTheDivision)
{
    vtest::ScopedConfigHome home;
    const std::vector<double> out = Probe({{kShInput, "Rnd"},
                                           {kShHost, "1/16"},
                                           {kVp1Source, "S/H"},
                                           {kVp1A, "1"},
                                           {kVp1B, "0"},
                                           {kVca1Source, "VP1"}},
                                          120.0, {{0.0, true, 2 * 44100}});
    ASSERT_FALSE(out.empty());
    std::vector<int> steps;
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        if (out[i] != out[i - 1])
        {
            steps.push_back(static_cast<int>(i));
        }
    }
    ASSERT_GE(steps.size(), 14u) << testing::PrintToString(steps);
    for (std::size_t k = 1; k < steps.size(); ++k)
    {
        EXPECT_NEAR(steps[k] - steps[k - 1], 5512.5, 2.0 * kPeriod) << steps[k];
    }
    const double mean =
        static_cast<double>(steps.back() - steps.front()) / static_cast<double>(steps.size() - 1);
    EXPECT_NEAR(mean, 5512.5, 2.0 * kPeriod / static_cast<double>(steps.size() - 1));
}

struct SongCase
{
    const char* name;
    std::vector<Stretch> stretches;
    std::vector<int> fires; // render samples where Clk1's cycles start
};

class SongPosition : public ::testing::TestWithParam<SongCase>
{
};

// Clk1 on "1/4" at 120 beats a minute (22050 samples a cycle) starts the GEG in automatic
// mode, which opens VCA1 for 25 ms after its 5 ms delay.
TEST_P(SongPosition, DividersFollowTheSong)
{
    const SongCase& c = GetParam();
    vtest::ScopedConfigHome home;
    const std::vector<double> level =
        Probe({{kVca1Geg, "on"}, {kGegAuto, "on"}, {kGegSource, "Clk1"}, {kClk1Source, "1/4"}},
              120.0, c.stretches);
    ASSERT_FALSE(level.empty());
    std::vector<int> starts;
    for (std::size_t i = 1; i < level.size(); ++i)
    {
        if (level[i - 1] == 0.0 && level[i] > 0.0)
        {
            starts.push_back(static_cast<int>(i) - kGegDelay);
        }
    }
    ASSERT_EQ(starts.size(), c.fires.size()) << testing::PrintToString(starts);
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        // Seen at the next control period, up to one more late (see ModulationTriggers).
        EXPECT_GE(starts[i], c.fires[i] - 2) << i;
        EXPECT_LE(starts[i], c.fires[i] + 2 * kPeriod + 2) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transport, SongPosition,
    ::testing::Values(
        SongCase{"Playing", {{0.0, true, 44100 + 1000}}, {0, 22050, 44100}},
        // 30 blocks in (15360 samples, 0.697 beats) the song jumps back to 0: every divider
        // restarts there with a full counter, and the next cycle comes a whole beat later.
        SongCase{"JumpBackRestarts",
                 {{0.0, true, 30 * kBlock}, {0.0, true, 30000}},
                 {0, 30 * kBlock, 30 * kBlock + 22050}},
        // Stopped, the clock runs on from the position and tempo of its first block.
        SongCase{"StoppedRunsOn", {{0.0, false, 44100 + 1000}}, {0, 22050, 44100}},
        // Stopped at beat 1.5: the next beat starts 11025 samples in.
        SongCase{"StoppedMidSong", {{1.5, false, 44100}}, {11025, 33075}}),
    [](const ::testing::TestParamInfo<SongCase>& p) { return std::string(p.param.name); });

} // namespace
