// Every trigger source fires when its definition says, seen through the loaded plug-in: as
// "GEG Src" it starts the GEG, whose level opens the effect path's amplifier ("VCA1 GEG") on a
// steady host input; as "EM R Src" it releases a held key.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument/ParameterTable.h"
#include "support/HostTransport.h"
#include "support/Patch.h"
#include "support/Signal.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr double kTempo = 120.0; // 22050 samples a beat
constexpr int kPeriod = 44;      // control period at 44100 Hz
// The GEG's default delay: the timer moves toward 10/9 by k = 10^2.3 · ln 10 / 44100 a
// sample and ends at 1, that is after ceil(ln 0.1 / ln(1 - k)) = 220 samples (5 ms).
constexpr int kGegDelay = 220;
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

struct TriggerCase
{
    const char* name;
    const char* trigger;
    std::vector<vtest::Setting> patch;
    std::vector<vtest::MidiEvent> events; // offsets from the render's start
    std::vector<double> fires;            // sample where the trigger's cause happens
};

class GegSource : public ::testing::TestWithParam<TriggerCase>
{
};

// The samples where the GEG's level leaves 0: one per start from idle.
std::vector<int> Onsets(const std::vector<double>& out)
{
    std::vector<int> onsets;
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        if (out[i - 1] == 0.0 && out[i] > 0.0)
        {
            onsets.push_back(static_cast<int>(i));
        }
    }
    return onsets;
}

// Pulses of the GEG in automatic mode last 25 ms (5 delay, 15 attack, 5 release), well inside
// the gaps between the causes below.
const TriggerCase kTriggers[] = {
    {"off", "off", {}, {Note(0, 60), Note(8820, 64)}, {}},
    // Only a note-on that leaves exactly one key held: not the second key, but the next
    // single key after both were let go.
    {"Sng",
     "Sng",
     {},
     {Note(0, 60), Note(8820, 64), Off(13230, 60), Off(13230, 64), Note(22050, 67)},
     {0, 22050}},
    {"Mlt", "Mlt", {}, {Note(0, 60), Note(8820, 64), Note(17640, 67)}, {0, 8820, 17640}},
    // 10 Hz: 4410-sample cycles, the first starting at once.
    {"MG1", "MG1", {{kMg1Freq, "10"}}, {}, {0, 4410, 8820, 13230, 17640, 22050, 26460}},
    // 10 Hz: 100 control periods a cycle.
    {"MG2", "MG2", {{kMg2Freq, "10"}}, {}, {0, 4400, 8800, 13200, 17600, 22000, 26400}},
    {"SH", "S/H", {{kShFreq, "10"}}, {}, {0, 4400, 8800, 13200, 17600, 22000, 26400}},
    // Host divisions at 120 beats a minute: an eighth is 11025 samples, a sixteenth 5512.5.
    {"Clk1", "Clk1", {{kClk1Source, "1/8"}}, {}, {0, 11025, 22050}},
    {"Clk2", "Clk2", {{kClk2Source, "1/16"}}, {}, {0, 5512.5, 11025, 16537.5, 22050, 27562.5}},
    // The sustain pedal: each press fires, a release does not.
    {"Trg1",
     "Trg1",
     {{kTrg1Source, "64"}},
     {Cc(4410, 64, 127), Cc(8820, 64, 0), Cc(13230, 64, 1)},
     {4410, 13230}},
    // The modulation wheel rising past the middle (64 and up); staying above fires nothing.
    {"Trg2",
     "Trg2",
     {{kTrg2Source, "1"}},
     {Cc(4410, 1, 100), Cc(8820, 1, 127), Cc(13230, 1, 10), Cc(17640, 1, 64)},
     {4410, 17640}},
};

TEST_P(GegSource, StartsTheGegWhenTheTriggerFires)
{
    const TriggerCase& c = GetParam();
    vtest::ScopedConfigHome home;
    std::vector<vtest::Setting> patch = {
        {kResMix, "1"}, {kVca1Geg, "on"}, {kGegAuto, "on"}, {kGegSource, c.trigger}};
    patch.insert(patch.end(), c.patch.begin(), c.patch.end());
    auto plugin = vtest::LoadPatched(kRate, patch);
    ASSERT_TRUE(plugin);
    const int frames = 30000;
    const std::vector<double> input = vtest::SteadyInput(frames, 0.5);
    vtest::HostTransport transport(kRate, kTempo);
    const vtest::StereoBuffer out =
        transport.Render(*plugin, frames, 512, c.events, &input, &input);

    // Between pulses the amplifier is shut; at the top of each it passes the input whole.
    EXPECT_EQ(out.left[0], 0.0);
    if (!c.fires.empty())
    {
        EXPECT_NEAR(vtest::Peak(out.left), kFinalGain, 1e-3);
    }
    const std::vector<int> onsets = Onsets(out.left);
    ASSERT_EQ(onsets.size(), c.fires.size()) << testing::PrintToString(onsets);
    for (std::size_t i = 0; i < onsets.size(); ++i)
    {
        // MIDI acts at the start of the control period it falls in; a cycle start is seen at
        // the next period's update. A divider may lag by up to one period more: every host
        // block sets its position to the block's start, while the update before ticked its
        // whole period ahead. The delay's end may round by a sample.
        const double start = onsets[i] - kGegDelay;
        EXPECT_GE(start, std::floor(c.fires[i] / kPeriod) * kPeriod - 2) << "start " << i;
        EXPECT_LE(start, c.fires[i] + 2 * kPeriod + 2) << "start " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllTen, GegSource, ::testing::ValuesIn(kTriggers),
                         [](const ::testing::TestParamInfo<TriggerCase>& p)
                         { return std::string(p.param.name); });

struct ReleaseCase
{
    const char* name;
    std::vector<vtest::Setting> patch;
    std::vector<vtest::MidiEvent> events; // after the note at 4410
    double release;                       // sample where the trigger's cause happens
};

class ReleaseTrigger : public ::testing::TestWithParam<ReleaseCase>
{
};

// A key struck at 0.1 s sounds until the release trigger fires, then dies away ("Damp").
TEST_P(ReleaseTrigger, ReleasesTheHeldKey)
{
    const ReleaseCase& c = GetParam();
    vtest::ScopedConfigHome home;
    auto plugin = vtest::LoadPatched(kRate, c.patch);
    ASSERT_TRUE(plugin);
    std::vector<vtest::MidiEvent> events = {Note(4410, 60)};
    events.insert(events.end(), c.events.begin(), c.events.end());
    vtest::HostTransport transport(kRate, kTempo);
    const vtest::StereoBuffer out = transport.Render(*plugin, 44100, 512, events);

    // Loud over the 10 ms before the trigger, quiet from 10 ms after it on ("Damp" ends the
    // note within a few milliseconds).
    const auto at = static_cast<std::size_t>(c.release);
    const double held = vtest::Rms(out.left, at - 441, at);
    EXPECT_GT(held, 0.02);
    EXPECT_LT(vtest::Rms(out.left, at + kPeriod + 441, out.left.size()), held * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ReleaseTrigger,
    ::testing::Values(
        // Quarters at 120 beats a minute: the first cycle starts at 0, the next at 22050.
        ReleaseCase{"Clk1Quarter", {{kEnvReleaseSource, "Clk1"}, {kClk1Source, "1/4"}}, {}, 22050},
        // MG2 at 2 Hz: 500 control periods, the second cycle at 22000.
        ReleaseCase{"Mg2", {{kEnvReleaseSource, "MG2"}, {kMg2Freq, "2"}}, {}, 22000},
        // The sustain pedal's press, which holds the key for a note-off, releases it here.
        ReleaseCase{"Trg1Pedal",
                    {{kEnvReleaseSource, "Trg1"}, {kTrg1Source, "64"}},
                    {Cc(17640, 64, 127)},
                    17640}),
    [](const ::testing::TestParamInfo<ReleaseCase>& p) { return std::string(p.param.name); });

} // namespace
