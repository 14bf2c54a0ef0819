// The cutoff glide: a new "Cutoff" is reached in about 100 ms while voices sound, and at once
// while nothing sounds, so the first note after loading starts at the program's cutoff.

#include <gtest/gtest.h>

#include <vector>

#include "support/InstrumentHarness.h"

namespace
{
constexpr int kBlock = 512;
// The glide's base at "Cutoff" 0.25: sqrt(0.25) of the full span.
constexpr int kQuarterBase = Vantrel::kCutoffBaseSpan / 2;

void Process(vtest::InstrumentHarness& h, int frames)
{
    std::vector<double> left(static_cast<std::size_t>(frames));
    std::vector<double> right(static_cast<std::size_t>(frames));
    h.Plugin().ProcessBlock(frames, left.data(), right.data());
}
} // namespace

TEST(CutoffGlide, JumpsWhileNothingSounds)
{
    vtest::InstrumentHarness h(44100.0, kBlock);
    Process(h, kBlock);
    ASSERT_EQ(h.Synth().CutoffBase(), Vantrel::kCutoffBaseSpan); // the plain patch: open
    h.Plugin().SetParameter(kCutoff, 0.25f);
    Process(h, 44); // the next control period begins within
    EXPECT_EQ(h.Synth().CutoffBase(), kQuarterBase);
}

TEST(CutoffGlide, GlidesWhileAVoiceSounds)
{
    vtest::InstrumentHarness h(44100.0, kBlock);
    h.Plugin().NoteOn(0, 60);
    Process(h, kBlock);
    h.Plugin().SetParameter(kCutoff, 0.25f);
    Process(h, kBlock);
    const int midway = h.Synth().CutoffBase();
    EXPECT_GT(midway, kQuarterBase);
    EXPECT_LT(midway, Vantrel::kCutoffBaseSpan);
    Process(h, 44100 / 5); // 200 ms: the glide's 100 periods are over
    EXPECT_NEAR(h.Synth().CutoffBase(), kQuarterBase, 1);
}
