// A note played through the loaded plug-in sounds at the pitch of its key and footage,
// measured from the rendered output.

#include <gtest/gtest.h>

#include "core/ParameterTable.h"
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
} // namespace
