// A note played through the loaded plug-in sounds at the pitch of its key and footage,
// measured from the rendered output.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "instrument/ParameterTable.h"
#include "support/PluginFixture.h"
#include "support/Signal.h"

namespace
{
struct PitchCase
{
    int key;
    int footage; // "Octave": 16', 8', 4', 2'
    double rate;
    double hz; // equal temperament, note 69 at 440 Hz
};

class NotePitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(NotePitch, SoundsAtTheKeysFrequency)
{
    const PitchCase c = GetParam();
    vtest::ScopedConfigHome home;
    auto plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    plugin->Start(c.rate, 512);
    plugin->SetPlainPatch();
    ASSERT_TRUE(plugin->SetParameterValue(kOctave, c.footage));
    plugin->NoteOn(0, c.key);
    const int frames = static_cast<int>(c.rate); // one second
    const vtest::StereoBuffer out = plugin->Render(frames, 512);

    ASSERT_TRUE(vtest::AllFinite(out.left));
    // Skip the attack and the first control periods; measure over the rest of the second.
    const auto begin = static_cast<std::size_t>(c.rate / 10);
    EXPECT_GT(vtest::Rms(out.left, begin, out.left.size()), 0.01);
    // A key follows its own pitch within a pass but is locked to its generator in the lowest
    // octave at every pass, whose frequency is held to three decimals: key 60 at 2' runs at
    // 16.352 Hz * 64 = 1046.528 Hz, 2.5e-5 above the tempered 1046.502 Hz.
    const double tolerance = c.hz * 4e-5 + 0.005;
    EXPECT_NEAR(vtest::MeasureFrequency(out.left, c.rate, begin, out.left.size()), c.hz, tolerance);
    // The default centre pan gives both sides the same signal.
    EXPECT_EQ(out.left, out.right);
}

INSTANTIATE_TEST_SUITE_P(
    KeysAndFootages, NotePitch,
    ::testing::Values(PitchCase{60, 1, 44100.0, 261.626}, PitchCase{60, 2, 44100.0, 523.251},
                      PitchCase{60, 0, 44100.0, 130.813}, PitchCase{60, 3, 44100.0, 1046.502},
                      PitchCase{69, 1, 48000.0, 440.0}, PitchCase{0, 2, 96000.0, 16.352}));
// Pitch index p (1/128 semitone above MIDI note 0) to Hz: tempered semitones, linear in
// frequency between them.
double PitchToHz(int pitch)
{
    const auto tempered = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    const int semitone = pitch / 128;
    const double fraction = (pitch % 128) / 128.0;
    return tempered(semitone) + (tempered(semitone + 1) - tempered(semitone)) * fraction;
}

struct ModulatedCase
{
    const char* name;
    std::vector<std::pair<int, const char*>> patch;
    std::vector<vtest::MidiEvent> events;
    int key;
    int pitch; // expected pitch index
};

class ModulatedPitch : public ::testing::TestWithParam<ModulatedCase>
{
};

TEST_P(ModulatedPitch, FollowsItsModulation)
{
    const ModulatedCase& c = GetParam();
    vtest::ScopedConfigHome home;
    auto plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    plugin->Start(44100.0, 512);
    plugin->SetPlainPatch();
    for (const auto& [index, text] : c.patch)
    {
        ASSERT_TRUE(plugin->SetParameterText(index, text)) << index;
    }
    for (const auto& e : c.events)
    {
        plugin->Midi(e.offset, e.status, e.data1, e.data2);
    }
    plugin->NoteOn(0, c.key);
    const vtest::StereoBuffer out = plugin->Render(44100, 512);
    const double hz = PitchToHz(c.pitch);
    EXPECT_NEAR(vtest::MeasureFrequency(out.left, 44100.0, 4410, out.left.size()), hz,
                hz * 4e-5 + 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ModulatedPitch,
    ::testing::Values(
        // Full bend up over 12 semitones: 8191/8192 of 1536 steps, truncated.
        ModulatedCase{
            "PitchBend", {{kPitchBendRange, "12"}}, {{0, 0xE0, 127, 127}}, 60, 60 * 128 + 1535},
        // Half a bend up with a range of -2 semitones: one semitone down.
        ModulatedCase{"NegativeRangeBendsDown",
                      {{kPitchBendRange, "-2"}},
                      {{0, 0xE0, 0, 96}},
                      60,
                      60 * 128 - 128},
        // "FM Src" "off" is the GEG, idle at -1 with "Positive".
        ModulatedCase{
            "IdleGegLowersByFmGeg", {{kFmMod, "on"}, {kFmGeg, "6145"}}, {}, 108, 108 * 128 - 6145},
        ModulatedCase{"ReversedFm",
                      {{kFmMod, "on"}, {kFmGeg, "1000"}, {kFmReverse, "Negative"}},
                      {},
                      48,
                      48 * 128 + 1000}),
    [](const ::testing::TestParamInfo<ModulatedCase>& p) { return std::string(p.param.name); });
} // namespace
