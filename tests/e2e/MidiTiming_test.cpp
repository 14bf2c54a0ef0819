// MIDI through the loaded plug-in: when queued events act, in which order.
// Silence is exact (no voice renders), so the first sounding sample shows when a note began.

#include <gtest/gtest.h>

#include "instrument/ParameterTable.h"
#include "support/PluginFixture.h"
#include "support/Signal.h"

namespace
{
constexpr double kRate = 44100.0; // control periods of 44 samples

std::size_t FirstSound(const std::vector<double>& signal)
{
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        if (signal[i] != 0.0)
        {
            return i;
        }
    }
    return signal.size();
}

class MidiTiming : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
        ASSERT_TRUE(plugin);
        plugin->Start(kRate, 512);
        plugin->SetPlainPatch();
        // Let the parameters' glides settle, in silence.
        plugin->Render(static_cast<int>(kRate / 5), 512);
        // The next block begins a control period: renders of whole periods keep it so.
        plugin->Dispatch(effMainsChanged, 0, 0);
        plugin->Dispatch(effMainsChanged, 0, 1);
    }

    vtest::ScopedConfigHome home;
    std::unique_ptr<vtest::PluginInstance> plugin;
};

TEST_F(MidiTiming, QueuedNoteActsAtTheStartOfItsControlPeriod)
{
    struct Case
    {
        int offset;
        std::size_t sounds;
    };
    // Offsets beyond the block are carried into the next block, P samples less per period.
    const Case cases[] = {{0, 0}, {43, 0}, {44, 44}, {50, 44}, {200, 176}, {511, 484}, {600, 572}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        plugin->Dispatch(effMainsChanged, 0, 0);
        plugin->Dispatch(effMainsChanged, 0, 1);
        plugin->NoteOn(c.offset, 60);
        const vtest::StereoBuffer out = plugin->Render(2048, 512);
        EXPECT_EQ(FirstSound(out.left), c.sounds);
        plugin->Controller(0, 123, 0);
        plugin->Render(4410, 512);
    }
}

TEST_F(MidiTiming, EventsOfOneOffsetActInArrivalOrder)
{
    // Off before on at one offset: the note sounds from its period on. On before off: the
    // release comes before the voice's first control step, which ends it unheard.
    plugin->NoteOff(100, 60);
    plugin->NoteOn(100, 60);
    EXPECT_EQ(FirstSound(plugin->Render(2048, 512).left), 88u);
    plugin->Controller(0, 123, 0);
    plugin->Render(4410, 512);

    plugin->Dispatch(effMainsChanged, 0, 0);
    plugin->Dispatch(effMainsChanged, 0, 1);
    plugin->NoteOn(100, 60);
    plugin->NoteOff(100, 60);
    EXPECT_EQ(vtest::Peak(plugin->Render(2048, 512).left), 0.0);
}

// How a note fares after a second event; the note-on always comes at offset 0 of a block.
struct LifeCase
{
    const char* name;
    std::vector<vtest::MidiEvent> sameBlock;  // with the note-on
    std::vector<vtest::MidiEvent> laterBlock; // 0.1 s later
    bool soundsAtEnd;
};

class NoteLife : public MidiTiming, public ::testing::WithParamInterface<LifeCase>
{
};

TEST_P(NoteLife, SoundsOrFallsSilent)
{
    const LifeCase& c = GetParam();
    plugin->NoteOn(0, 60);
    for (const auto& e : c.sameBlock)
    {
        plugin->Midi(e.offset, e.status, e.data1, e.data2);
    }
    plugin->Render(4410, 441);
    for (const auto& e : c.laterBlock)
    {
        plugin->Midi(e.offset, e.status, e.data1, e.data2);
    }
    const vtest::StereoBuffer out = plugin->Render(8820, 441);
    // "Damp" ends a released note in about 8.4 ms; the last 0.1 s tells.
    const std::vector<double> tail(out.left.end() - 4410, out.left.end());
    if (c.soundsAtEnd)
    {
        EXPECT_GT(vtest::Rms(tail, 0, tail.size()), 0.01);
    }
    else
    {
        EXPECT_EQ(vtest::Peak(tail), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, NoteLife,
    ::testing::Values(
        LifeCase{"Held", {}, {}, true}, LifeCase{"NoteOff", {}, {{0, 0x80, 60, 64}}, false},
        LifeCase{"VelocityZeroIsNoteOff", {}, {{0, 0x90, 60, 0}}, false},
        LifeCase{"OtherChannelActsAlike", {}, {{0, 0x8F, 60, 0}}, false},
        LifeCase{"OffForAnotherKey", {}, {{0, 0x80, 61, 0}}, true},
        // Controller 123 waits in the queue like a note: after the note-on of its period.
        LifeCase{"AllNotesOffAfterQueuedNote", {{10, 0xB0, 123, 0}}, {}, false},
        LifeCase{"AllNotesOffLater", {}, {{0, 0xB0, 123, 0}}, false},
        LifeCase{"AllSoundOffLater", {}, {{0, 0xB0, 120, 0}}, false},
        LifeCase{"SustainHolds", {{0, 0xB0, 64, 1}}, {{0, 0x80, 60, 0}}, true},
        LifeCase{
            "SustainReleased", {{0, 0xB0, 64, 127}}, {{0, 0x80, 60, 0}, {5, 0xB0, 64, 0}}, false},
        LifeCase{"PedalUpKeepsHeldKey", {{0, 0xB0, 64, 127}}, {{5, 0xB0, 64, 0}}, true},
        LifeCase{"PressureIgnored", {}, {{0, 0xD0, 0, 0}, {0, 0xA0, 60, 0}}, true}),
    [](const ::testing::TestParamInfo<LifeCase>& p) { return std::string(p.param.name); });

} // namespace
