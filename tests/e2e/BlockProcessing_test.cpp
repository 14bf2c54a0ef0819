// Block processing through the loaded plug-in: how the host cuts its blocks does not change
// the sound, and the output stage mixes the direct and effect paths with their levels, pans
// and "Res Mix" gains.

#include <gtest/gtest.h>

#include <cmath>

#include "instrument/ParameterTable.h"
#include "support/PluginFixture.h"
#include "support/Signal.h"

namespace
{
// Used both for starting the plug-in and for generating the test sine, so the input's frequency is
// only right while the two agree.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// A parameter set the way a host types a value: by its displayed text, which the plug-in must
// accept, or the test fails naming the index and text.
struct Setting
{
    int index;
    const char* text;
};

// Each call loads a fresh instance, starts it at 44100 Hz with 512 as the largest block, and
// resets it to the plain patch before applying the settings in order. On a failed load it returns
// null, and callers hand back an empty buffer, which their size and level assertions then reject.
std::unique_ptr<vtest::PluginInstance> Plugin(const std::vector<Setting>& patch)
{
    auto plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    if (!plugin)
    {
        return plugin;
    }
    plugin->Start(kRate, 512);
    plugin->SetPlainPatch();
    for (const Setting& s : patch)
    {
        EXPECT_TRUE(plugin->SetParameterText(s.index, s.text)) << s.index << " " << s.text;
    }
    return plugin;
}

// At 331 Hz and 44100 Hz, for example, one cycle spans about 133.2 samples.
std::vector<double> Sine(int frames, double hz, double amplitude)
{
    std::vector<double> x(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        x[i] = amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate);
    }
    return x;
}

// A phrase that moves most of the modulation section, rendered in the given block pattern.
vtest::StereoBuffer RenderPhrase(const std::vector<Setting>& patch, const std::vector<int>& blocks,
                                 const std::vector<int>& keys)
{
    // The keys start 97 frames apart (0, 97, 194 and 291 for four keys). The bend, the controller
    // 1 move and the first note-off land inside the 20000-frame render. The second batch then
    // queues the sustain pedal (controller 64) down at frame 0, note-offs at frames equal to their
    // key numbers, and the pedal up at 3000, all inside the 8000-frame tail, which is appended to
    // the result.
    auto plugin = Plugin(patch);
    if (!plugin)
    {
        return {};
    }
    // The same sine feeds both input channels and also serves the 8000-frame tail, since it is
    // longer than either render.
    const std::vector<double> input = Sine(20000, 331.0, 0.3);
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        plugin->NoteOn(static_cast<int>(97 * k), keys[k]);
    }
    plugin->Midi(3001, 0xE0, 0, 90); // pitch bend up
    plugin->Controller(7003, 1, 100);
    plugin->NoteOff(15000, keys[0]);
    vtest::StereoBuffer out = plugin->Render(20000, blocks, &input, &input);
    plugin->Controller(0, 64, 127);
    for (const int key : keys)
    {
        plugin->NoteOff(static_cast<int>(key), key);
    }
    plugin->Controller(3000, 64, 0);
    const vtest::StereoBuffer tail = plugin->Render(8000, blocks, &input, &input);
    out.left.insert(out.left.end(), tail.left.begin(), tail.left.end());
    out.right.insert(out.right.end(), tail.right.begin(), tail.right.end());
    return out;
}

// The values are display texts parsed by the plug-in, applied in this order after the plain patch.
const std::vector<Setting> kMovingPatch = {
    {kPitchBendRange, "2"},     {kFmMod, "on"},         {kFmSource, "MW"},  {kFmGeg, "300"},
    {kCutoff, "0.4"},           {kPeak, "0.6"},         {kCutoffMod, "on"}, {kCutoffSource, "GEG"},
    {kCutoffGeg, "0.3"},        {kCutoffMg1, "0.2"},    {kMg1Freq, "7"},    {kMg1Select, "MG1"},
    {kGegTrigger, "1"},         {kGegAttack, "0.3"},    {kExpand, "0.3"},   {kEnvAttack, "0.2"},
    {kEnvRelease, "Halp Damp"}, {kResIntensity, "0.6"}, {kResMod, "on"},    {kAmMod, "on"},
    {kAmIntensity, "0.3"},      {kVca1Geg, "on"},       {kResMix, "0.3"},   {kDirect, "0.4"},
    {kPanDirect, "0.2"},        {kPanFinal, "0.7"},     {kWaveform, "PWM"}, {kPwmIntensity, "80"},
    {kEnsemble, "on"},          {kFmMg1, "40"},
};

// The reference uses steady 512-frame blocks. Every other pattern must give equal samples on both
// channels, including one-frame blocks, ragged sizes and 4096. The level and finiteness checks
// come first so that a silent or NaN reference cannot make the comparison meaningless.
TEST(BlockProcessing, HostBlockSizeDoesNotChangeTheSound)
{
    vtest::ScopedConfigHome home;
    const std::vector<int> keys = {12, 40, 64, 91};
    const vtest::StereoBuffer reference = RenderPhrase(kMovingPatch, {512}, keys);
    ASSERT_FALSE(reference.left.empty());
    EXPECT_GT(vtest::Rms(reference.left, 0, reference.left.size()), 0.01);
    ASSERT_TRUE(vtest::AllFinite(reference.left));
    const std::vector<std::vector<int>> patterns = {{1}, {44}, {1, 7, 44, 100, 513, 3}, {4096}};
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE(testing::PrintToString(pattern));
        const vtest::StereoBuffer out = RenderPhrase(kMovingPatch, pattern, keys);
        EXPECT_EQ(out.left, reference.left);
        EXPECT_EQ(out.right, reference.right);
    }
}
// The output stage, measured against the effect path alone at its defaults ("Final" 0.25,
// centred: 0.25 of the voice mix M on each side) for the same note.
struct StageCase
{
    const char* name;
    std::vector<Setting> patch;
    // When set, the 1234.5 Hz sine at 0.5 feeds both input channels.
    bool withInput;
    // Expected left and right from M and the input u (the same on both input channels).
    double (*left)(double m, double u);
    double (*right)(double m, double u);
};

class OutputStage : public ::testing::TestWithParam<StageCase>
{
};

// One middle-C note from frame 0, rendered for 4410 frames (0.1 s) in 512-frame blocks. A null
// input pointer means no host input.
vtest::StereoBuffer RenderNote(const std::vector<Setting>& patch, const std::vector<double>* in)
{
    auto plugin = Plugin(patch);
    if (!plugin)
    {
        return {};
    }
    plugin->NoteOn(0, 60);
    return plugin->Render(4410, {512}, in, in);
}

TEST_P(OutputStage, MixesDirectAndEffectPathsWithTheirGains)
{
    const StageCase& c = GetParam();
    vtest::ScopedConfigHome home;
    // Defaults and no input: the reference must be identical on both sides before it can stand for
    // M.
    const vtest::StereoBuffer reference = RenderNote({}, nullptr);
    ASSERT_EQ(reference.left, reference.right);
    const std::vector<double> input = Sine(4410, 1234.5, 0.5);
    const vtest::StereoBuffer out = RenderNote(c.patch, c.withInput ? &input : nullptr);
    ASSERT_EQ(out.left.size(), reference.left.size());
    EXPECT_GT(vtest::Rms(reference.left, 0, reference.left.size()), 0.01);
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        // The reference carries 0.25 of M, so for example a reference sample of 0.05 gives M =
        // 0.2.
        const double m = reference.left[i] / 0.25;
        const double u = c.withInput ? input[i] : 0.0;
        ASSERT_NEAR(out.left[i], c.left(m, u), 1e-12) << "sample " << i;
        ASSERT_NEAR(out.right[i], c.right(m, u), 1e-12) << "sample " << i;
    }
}

// The direct and final expectations follow a linear pan. A path at level g and pan p gives
// 2·g·(1−p)·M on the left and 2·g·p·M on the right. For example, Direct 0.5 at pan 0.75 gives
// 0.25·M and 0.75·M, added to the default Final's 0.25·M per side. The case name becomes the test
// name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Gains, OutputStage,
    ::testing::Values(
        StageCase{"DirectFullCentred",
                  {{kFinal, "0"}, {kDirect, "1"}},
                  false,
                  [](double m, double) { return m; },
                  [](double m, double) { return m; }},
        StageCase{"DirectPannedLeft",
                  {{kFinal, "0"}, {kDirect, "0.5"}, {kPanDirect, "0"}},
                  false,
                  [](double m, double) { return m; },
                  [](double, double) { return 0.0; }},
        StageCase{"FinalPannedRight",
                  {{kFinal, "1"}, {kPanFinal, "1"}},
                  false,
                  [](double, double) { return 0.0; },
                  [](double m, double) { return 2.0 * m; }},
        StageCase{"BothPaths",
                  {{kDirect, "0.5"}, {kPanDirect, "0.75"}},
                  false,
                  [](double m, double) { return 0.25 * m + 0.25 * m; },
                  [](double m, double) { return 0.75 * m + 0.25 * m; }},
        // "Res Mix" -1: input gain -2, so the host input is not used at all.
        StageCase{"ResMixDefaultIgnoresInput",
                  {},
                  true,
                  [](double m, double) { return 0.25 * m; },
                  [](double m, double) { return 0.25 * m; }},
        // 0.25: voices at 1, the sum of both inputs at 0.5.
        StageCase{"ResMixQuarterAddsHalfTheInputs",
                  {{kResMix, "0.25"}},
                  true,
                  [](double m, double u) { return 0.25 * (m + u); },
                  [](double m, double u) { return 0.25 * (m + u); }},
        StageCase{"ResMixHalfAddsBothInputs",
                  {{kResMix, "0.5"}},
                  true,
                  [](double m, double u) { return 0.25 * (m + 2.0 * u); },
                  [](double m, double u) { return 0.25 * (m + 2.0 * u); }},
        // 1: the inputs alone; the direct path still carries the voices, never the input.
        StageCase{"ResMixFullTakesInputsAlone",
                  {{kResMix, "1"}, {kDirect, "0.5"}},
                  true,
                  [](double m, double u) { return 0.5 * m + 0.25 * 2.0 * u; },
                  [](double m, double u) { return 0.5 * m + 0.25 * 2.0 * u; }}),
    [](const ::testing::TestParamInfo<StageCase>& p) { return std::string(p.param.name); });
} // namespace
