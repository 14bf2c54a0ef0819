// The LV2 build against the VST 2.4 build, sample for sample: the same events, parameter
// changes, rate and block pattern through each library as its hosts drive it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Lv2Script.h"

namespace
{
using lv2test::Script;
using lv2test::ScriptMidi;
using lv2test::ScriptParam;

// A chord, bent and modulated, released; the frames fall inside blocks, not on their edges.
std::vector<ScriptMidi> chord()
{
    return {{0, {0x90, 60, 100}},    {37, {0x90, 64, 90}},   {1001, {0x90, 67, 120}},
            {2500, {0xE0, 0, 80}},   {3333, {0xB0, 1, 90}},  {9000, {0xE0, 0, 64}},
            {14001, {0x80, 60, 0}},  {14001, {0x80, 64, 0}}, {16000, {0x90, 72, 70}},
            {19999, {0x80, 67, 40}}, {21000, {0x80, 72, 0}}};
}

struct RenderCase
{
    const char* name;
    Script script;
};

std::vector<RenderCase> renderCases()
{
    std::vector<RenderCase> cases;
    Script notes;
    notes.midi = chord();
    cases.push_back({"notes_in_512_frame_blocks", notes});

    Script odd = notes;
    odd.rate = 48000.0;
    odd.blocks = {1, 17, 64, 333, 1000, 7};
    cases.push_back({"odd_block_pattern_at_48k", odd});

    Script program = notes;
    program.blocks = {256};
    program.midi.push_back({5000, {0xC0, 12}});
    program.midi.push_back({6000, {0x90, 48, 100}});
    program.midi.push_back({12000, {0x80, 48, 0}});
    cases.push_back({"midi_program_change", program});

    // Cutoff and Peak (0..1, linear) and Waveform (a list) changed at block edges.
    Script params = notes;
    params.rate = 96000.0;
    params.blocks = {480};
    params.frames = 30000;
    params.params = {{0, kCutoff, 0.25f},
                     {0, kPeak, 0.5f},
                     {4800, kWaveform, 0.0f},
                     {9600, kCutoff, 0.75f},
                     {14400, kWaveform, 1.0f}};
    cases.push_back({"parameter_changes_at_96k", params});

    // Runs far longer than the host announced are cut into slices, as the VST 2.4 build cuts
    // blocks longer than its buffers.
    Script longer = notes;
    longer.nominalBlock = 256;
    longer.maxBlock = 256;
    longer.blocks = {3000, 5000};
    cases.push_back({"runs_longer_than_announced", longer});

    Script slow = notes;
    slow.rate = 22050.0;
    slow.blocks = {100, 1000};
    cases.push_back({"low_rate", slow});

    // "Res Mix" fully to the host's audio: the input reaches the effect path.
    Script input = notes;
    input.input = true;
    input.params = {{0, kResMix, 1.0f}, {0, kFinal, 0.5f}};
    cases.push_back({"host_audio_through_res_mix", input});
    return cases;
}

class Lv2RenderMatchesVst : public testing::TestWithParam<RenderCase>
{
};

TEST_P(Lv2RenderMatchesVst, SampleForSample)
{
    const Script& script = GetParam().script;
    vtest::ScopedConfigHome home;
    auto vst = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(vst);
    vst->Start(script.rate, script.nominalBlock);
    auto lv2 = lv2test::Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    ASSERT_TRUE(lv2);
    lv2test::HostFeatures features;
    features.sampleRate = script.rate;
    features.nominalBlockLength = script.nominalBlock;
    features.maxBlockLength = script.maxBlock;
    ASSERT_TRUE(lv2->instantiate(features));

    const vtest::StereoBuffer expected = lv2test::renderVst(*vst, script);
    const lv2test::StereoFloat actual = lv2test::renderLv2(*lv2, script);
    ASSERT_GT(lv2test::rms(actual.left), 1e-3) << "the script should sound";
    EXPECT_EQ(lv2test::firstDifference(actual, expected), -1)
        << lv2test::describeDifference(actual, expected);
}

void PrintTo(const RenderCase& tested, std::ostream* out)
{
    *out << tested.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Lv2RenderMatchesVst, testing::ValuesIn(renderCases()),
                         [](const testing::TestParamInfo<RenderCase>& tested)
                         { return std::string(tested.param.name); });

// The tempo clock follows the host's transport: a program whose gate runs on the clock,
// played with the transport rolling, sounds as in the VST 2.4 build; without a position from
// the host the clock stands still in both.
TEST(Lv2Transport, TempoClockFollowsTheHostAsInTheVstBuild)
{
    vtest::ScopedConfigHome home;
    auto probe = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(probe);
    // A sequence program: its gate runs on the tempo clock.
    int sequence = -1;
    for (int slot = 0; slot < 64 && sequence < 0; ++slot)
    {
        char name[64] = {};
        probe->Dispatch(effGetProgramNameIndexed, slot, 0, name);
        if (std::string(name).rfind("SEQ:", 0) == 0)
        {
            sequence = slot;
        }
    }
    ASSERT_GE(sequence, 0);
    std::vector<lv2test::StereoFloat> renders;
    for (bool rolling : {true, false})
    {
        SCOPED_TRACE(rolling ? "transport rolling" : "no host position");
        Script script;
        script.frames = 44100;
        script.transport = rolling;
        script.midi = {{0, {0xC0, static_cast<uint8_t>(sequence)}},
                       {10, {0x90, 57, 100}},
                       {40000, {0x80, 57, 0}}};
        auto vst = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
        auto lv2 = lv2test::Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
        ASSERT_TRUE(vst && lv2);
        vst->Start(script.rate, script.nominalBlock);
        ASSERT_TRUE(lv2->instantiate());
        const vtest::StereoBuffer expected = lv2test::renderVst(*vst, script);
        const lv2test::StereoFloat actual = lv2test::renderLv2(*lv2, script);
        EXPECT_EQ(lv2test::firstDifference(actual, expected), -1)
            << lv2test::describeDifference(actual, expected);
        renders.push_back(actual);
    }
    // The transport makes a difference at all: the gate runs only while it rolls.
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_NE(renders[0].left, renders[1].left);
}
} // namespace
