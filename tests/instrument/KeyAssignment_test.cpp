// Key assignment inside the instrument: which voice a key takes, note serials, the held keys
// and what they start, learned controllers, MIDI thru.

#include <gtest/gtest.h>

#include "support/InstrumentHarness.h"

namespace
{
using vtest::InstrumentHarness;

class KeyAssignment : public ::testing::Test
{
  protected:
    // Sends the queued messages and renders one control period (44 samples).
    void Period() { h.Plugin().Render(44, 44); }
    const KeyVoice& Voice(int v) { return h.Synth().Voice(v); }

    InstrumentHarness h{44100.0, 44};
};

TEST_F(KeyAssignment, SameKeyRestartsItsVoiceWithTheNextSerial)
{
    h.Plugin().NoteOn(0, 60);
    Period();
    ASSERT_EQ(h.ActiveVoices(), std::vector<int>{0});
    EXPECT_EQ(Voice(0).serial(), 1); // the first note-on after a reset
    const double level = Voice(0).envelope().level();
    EXPECT_GT(level, 0.0);

    h.Plugin().NoteOn(0, 60);
    Period();
    EXPECT_EQ(h.ActiveVoices(), std::vector<int>{0});
    EXPECT_EQ(Voice(0).serial(), 2);
    // Restarted from its level, not from 0.
    EXPECT_GT(Voice(0).envelope().level(), level);

    h.Plugin().NoteOff(0, 60);
    Period();
    EXPECT_EQ(Voice(0).envelope().state(), KeyEnvelope::kRelease);
}

TEST_F(KeyAssignment, KeyReturnsToItsVoiceElseTheLowestFreeOne)
{
    for (int key : {60, 62, 64})
    {
        h.Plugin().NoteOn(0, key);
    }
    Period();
    EXPECT_EQ(h.ActiveVoices(), (std::vector<int>{0, 1, 2}));
    for (int key : {60, 62, 64})
    {
        h.Plugin().NoteOff(0, key);
    }
    h.Plugin().Render(4410, 441); // "Damp" ends them
    ASSERT_TRUE(h.ActiveVoices().empty());

    h.Plugin().NoteOn(0, 64); // its old voice, though lower ones are free
    h.Plugin().NoteOn(0, 67); // a new key: the lowest free voice
    Period();
    EXPECT_EQ(Voice(2).key(), 64);
    EXPECT_EQ(Voice(0).key(), 67);
    EXPECT_EQ(h.ActiveVoices(), (std::vector<int>{0, 2}));
}

TEST_F(KeyAssignment, SixtyFifthKeyTakesTheVoiceStartedLongestAgo)
{
    // 64 keys, none of them 48 (the key every voice holds after a reset).
    for (int key = 60; key < 124; ++key)
    {
        h.Plugin().NoteOn(0, key);
    }
    // Voice 5 goes into its release; releasing voices have no preference.
    h.Plugin().NoteOff(0, 65);
    h.Plugin().NoteOn(0, 124);
    h.Plugin().NoteOn(0, 125);
    Period();
    EXPECT_EQ(Voice(0).key(), 124);
    EXPECT_EQ(Voice(0).serial(), 65);
    EXPECT_EQ(Voice(1).key(), 125);
    EXPECT_EQ(Voice(5).key(), 65);
    EXPECT_EQ(Voice(63).key(), 123);
    EXPECT_EQ(h.Synth().NoteSerial(), 66);
}

TEST_F(KeyAssignment, HeldKeyCountStartsTheGegAndTheLastReleaseEndsIt)
{
    h.Plugin().SetParameterValue(kGegTrigger, 2);
    h.Plugin().NoteOn(0, 60);
    Period();
    EXPECT_EQ(h.Synth().Geg().stage(), GeneralEnvelopeGenerator::kIdle);
    h.Plugin().NoteOn(0, 64);
    Period();
    EXPECT_EQ(h.Synth().Geg().stage(), GeneralEnvelopeGenerator::kDelay);
    h.Plugin().NoteOff(0, 60);
    Period();
    EXPECT_EQ(h.Synth().Geg().stage(), GeneralEnvelopeGenerator::kDelay);
    // The last key up during the delay: release from level 0, idle at the next step.
    h.Plugin().NoteOff(0, 64);
    Period();
    EXPECT_EQ(h.Synth().Geg().stage(), GeneralEnvelopeGenerator::kIdle);
}

TEST_F(KeyAssignment, KeyboardTriggersLastOneUpdate)
{
    // "GEG Src" = "Sng": the first key starts the GEG in its own update; the flag is then gone.
    h.Plugin().SetParameterText(kGegSource, "Sng");
    h.Plugin().NoteOn(0, 60);
    Period();
    EXPECT_EQ(h.Synth().Geg().stage(), GeneralEnvelopeGenerator::kDelay);
    EXPECT_FALSE(h.Synth().TriggerFlag(TriggerSource::kSingle));
    EXPECT_FALSE(h.Synth().TriggerFlag(TriggerSource::kMultiple));
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kKey), 60 * 2.0 / 127 - 1);
}

TEST_F(KeyAssignment, ModWheelAndPitchBendSetTheirSources)
{
    h.Plugin().Controller(0, 1, 127);
    h.Plugin().Midi(0, 0xE0, 0, 0); // lowest bend
    Period();
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kModWheel), 1.0);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kModWheelPositive), 1.0);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kPitchBend), -1.0);
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kPitchBendPositive), 0.0);
    h.Plugin().Midi(0, 0xE0, 127, 127); // highest bend
    Period();
    EXPECT_DOUBLE_EQ(h.Synth().SourceValue(ModulationSource::kPitchBend), 1.0 - 1.0 / 8192);
}

TEST_F(KeyAssignment, LearnedControllerSetsItsParameterAndTellsTheHost)
{
    h.Synth().SetLearnEntry(20, kWaveform);
    h.Plugin().Controller(0, 20, 127);
    Period();
    EXPECT_EQ(h.Plugin().ParameterDisplay(kWaveform), "PWM");
    EXPECT_EQ(h.Synth().Bank().waveform(), ToneGeneratorBank::kPwm);
    ASSERT_EQ(h.Plugin().Host().automations.size(), 1u);
    EXPECT_EQ(h.Plugin().Host().automations[0].index, kWaveform);

    // The same value again changes nothing and tells the host nothing.
    h.Plugin().Controller(0, 20, 127);
    Period();
    EXPECT_EQ(h.Plugin().Host().automations.size(), 1u);
    // The wheel and the pedal never drive a learned parameter.
    h.Synth().SetLearnEntry(1, kFinal);
    h.Plugin().Controller(0, 1, 0);
    Period();
    EXPECT_EQ(h.Plugin().Host().automations.size(), 1u);
}

TEST_F(KeyAssignment, ThruPassesEveryMessageUnchangedFirst)
{
    h.Synth().SetMidiThru(true);
    h.Plugin().NoteOn(3, 60, 99);
    h.Plugin().Midi(5, 0xD2, 40, 0); // channel pressure: passed on, not played
    h.Plugin().Controller(7, 123, 0);
    Period();
    const auto& out = h.Plugin().Host().midiOut;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].offset, 3);
    EXPECT_EQ(out[0].status, 0x90);
    EXPECT_EQ(out[0].data2, 99);
    EXPECT_EQ(out[1].status, 0xD2);
    EXPECT_EQ(out[2].data1, 123);
}

TEST_F(KeyAssignment, ResetAtTheSameRateKeepsVoicesAndANewRateSilencesThem)
{
    h.Plugin().NoteOn(0, 60);
    Period();
    h.Plugin().Dispatch(effSetBlockSize, 0, 256);
    EXPECT_EQ(h.ActiveVoices(), std::vector<int>{0});
    EXPECT_EQ(h.Synth().NoteSerial(), 0);
    h.Plugin().NoteOn(0, 62);
    Period();
    EXPECT_EQ(Voice(1).serial(), 1);

    h.Plugin().Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_TRUE(h.ActiveVoices().empty());
    EXPECT_EQ(h.Synth().WorkBufferLength(), 48);
    EXPECT_EQ(h.Synth().ControlPeriod(), 48);
}
} // namespace
