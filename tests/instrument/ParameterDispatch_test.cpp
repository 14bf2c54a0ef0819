// Parameter changes inside the instrument: the cutoff glide, tuning steps, "Res Mix" gains,
// source references and their defaults, and the learn step on the same path.

#include <gtest/gtest.h>

#include <cmath>

#include "support/InstrumentHarness.h"

namespace
{
using vtest::InstrumentHarness;

class ParameterDispatch : public ::testing::Test
{
  protected:
    void Periods(int n) { h.Plugin().Render(44 * n, 44); }
    bool Set(int index, const char* text) { return h.Plugin().SetParameterText(index, text); }

    InstrumentHarness h{44100.0, 44};
};

TEST_F(ParameterDispatch, CutoffGlidesToItsSquareRootInOneHundredPeriods)
{
    struct Case
    {
        const char* value;
        int baseAfter99;
        int baseAfter100;
    };
    // From 1: 0.25 lands a little below 0.5 after 100 added steps, so 8640 truncates to 8639.
    const Case cases[] = {{"0.25", 8726, 8639}, {"0", 172, 0}};
    // A held note: while nothing sounds, a new cutoff is taken at once.
    h.Plugin().NoteOn(0, 60);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Set(kCutoff, "1");
        Periods(150);
        ASSERT_EQ(h.Synth().CutoffBase(), 17280);
        Set(kCutoff, c.value);
        Periods(99);
        EXPECT_EQ(h.Synth().CutoffBase(), c.baseAfter99);
        Periods(1);
        EXPECT_EQ(h.Synth().CutoffBase(), c.baseAfter100);
        Periods(20);
        EXPECT_EQ(h.Synth().CutoffBase(), c.baseAfter100);
    }
}

TEST_F(ParameterDispatch, NewCutoffRestartsTheGlideFromWhereItIs)
{
    h.Plugin().NoteOn(0, 60);
    Set(kCutoff, "1");
    Periods(150);
    Set(kCutoff, "0");
    Periods(50); // halfway: 0.5
    Set(kCutoff, "1");
    Periods(50);
    EXPECT_NEAR(h.Synth().CutoffBase(), 0.75 * 17280, 1.0);
    Periods(50);
    EXPECT_NEAR(h.Synth().CutoffBase(), 17280, 1.0);
}

TEST_F(ParameterDispatch, TuningTruncatesCentsToPitchSteps)
{
    Set(kCoarse, "50");
    Set(kFine, "-1");
    Set(kTuneC + 1, "-100"); // C#
    // 1.28 steps per cent, truncated towards zero: 64 and -1.
    EXPECT_EQ(h.Synth().Bank().noteOffset(0), 64 - 1);
    EXPECT_EQ(h.Synth().Bank().noteOffset(1), 64 - 1 - 128);
}

TEST_F(ParameterDispatch, ResMixSplitsIntoVoiceAndInputGains)
{
    struct Case
    {
        const char* value;
        double voice;
        double input;
    };
    const Case cases[] = {
        {"-1", 1.0, -2.0}, {"0.25", 1.0, 0.5}, {"0.5", 1.0, 1.0}, {"1", 0.0, 1.0}};
    for (const Case& c : cases)
    {
        Set(kResMix, c.value);
        EXPECT_DOUBLE_EQ(h.Synth().VoiceGain(), c.voice) << c.value;
        EXPECT_DOUBLE_EQ(h.Synth().InputGain(), c.input) << c.value;
    }
}

TEST_F(ParameterDispatch, ReleaseSourceReachesVoicesAlreadySounding)
{
    h.Plugin().NoteOn(0, 60);
    h.Plugin().NoteOn(0, 64);
    Periods(2);
    ASSERT_EQ(h.ActiveVoices().size(), 2u);
    // "EM R Src" = "Mlt": the next note-on releases every voice in its update, old ones too.
    Set(kEnvReleaseSource, "Mlt");
    h.Plugin().NoteOn(0, 67);
    Periods(1);
    for (int v : h.ActiveVoices())
    {
        EXPECT_EQ(h.Synth().Voice(v).envelope().state(), KeyEnvelope::kRelease) << v;
    }
}

TEST_F(ParameterDispatch, SourceIndexZeroMeansTheDefaultSourceOrNone)
{
    // "FM Src" back to "off" follows the GEG again: idle and "Positive", it reads -1, so
    // "FM GEG" 6145 pitches every key 6145 steps down (48 semitones and one step).
    Set(kFmMod, "on");
    Set(kFmGeg, "6145");
    Set(kFmSource, "MW+");
    Set(kFmSource, "off");
    Periods(1);
    EXPECT_EQ(h.Synth().Bank().increment(0), h.Synth().Bank().incrementForPitch(128 * 12 - 6145));
    Set(kFmMod, "off");
    Periods(1);
    EXPECT_EQ(h.Synth().Bank().increment(0), h.Synth().Bank().incrementForPitch(128 * 12));
}

TEST_F(ParameterDispatch, SourceTableResolvesEveryEntryToItsLiveValue)
{
    h.Plugin().Controller(0, 1, 127);
    h.Plugin().Midi(0, 0xE0, 0, 0);
    h.Plugin().NoteOn(0, 127);
    Periods(1);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kOff), 0.0);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kGeg), -1.0); // idle, "Positive"
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kMg2), h.Synth().Mg2().output());
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kKey), 1.0);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kModWheelPositive), 1.0);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kPitchBendPositive), 0.0);
    // An external control voltage follows the controller "VC1 Src" names.
    Set(kVc1Source, "7");
    h.Plugin().Controller(0, 7, 127);
    Periods(1);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kVc1), 1.0);
    EXPECT_EQ(kModulationSourceTexts[static_cast<int>(ModulationSource::kVc4)].valueText,
              std::string("VC4"));
    EXPECT_EQ(kTriggerSourceTexts[static_cast<int>(TriggerSource::kTrigger2)].selectorName,
              std::string("External Trigger 2"));
}

TEST_F(ParameterDispatch, TouchedParameterWhileLearningIsLearnedAndApplied)
{
    h.Synth().ArmLearn(true, false);
    ASSERT_TRUE(h.Synth().LearnArmed());
    h.Plugin().Controller(0, 22, 64); // the controller is taken for learning, not played
    Periods(1);
    Set(kResMix, "0.5");
    EXPECT_DOUBLE_EQ(h.Synth().InputGain(), 1.0);
    EXPECT_EQ(h.Synth().LearnedParameter(22), kResMix);
}
} // namespace
