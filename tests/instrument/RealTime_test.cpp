// The audio path's promise, checked at steady state: processing, MIDI intake and parameter
// changes allocate nothing and take no lock but the instance's own. The test binary replaces
// the C allocator's entry points and pthread_mutex_lock/trylock with counting versions
// (support/RealTimeCounter).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "support/InstrumentHarness.h"
#include "support/RealTimeCounter.h"
#include "support/Signal.h"

namespace
{
struct Setting
{
    int index;
    const char* text;
};

// Everything that runs per sample or per period is switched on.
const Setting kBusyPatch[] = {
    {kFmMod, "on"},
    {kFmGeg, "300"},
    {kFmMg1, "40"},
    {kCutoff, "0.4"},
    {kPeak, "0.6"},
    {kCutoffMod, "on"},
    {kCutoffGeg, "0.3"},
    {kCutoffMg1, "0.2"},
    {kMg1Freq, "7"},
    {kMg1Wave, "White Noise"},
    {kShInput, "Rnd"},
    {kGegTrigger, "1"},
    {kResIntensity, "0.6"},
    {kResMod, "on"},
    {kResCutoffSource, "S/H"},
    {kResExt, "0.5"},
    {kAmMod, "on"},
    {kAmIntensity, "0.3"},
    {kVca1Geg, "on"},
    {kVca2Source, "VP2"},
    {kVp2Source, "MG2"},
    {kVp2A, "1"},
    {kResMix, "0.3"},
    {kDirect, "0.4"},
    {kWaveform, "PWM"},
    {kEnsemble, "on"},
    {kEnvAttackSource, "MW+"},
    {kEnvReleaseSource, "Trg1"},
    {kGegSource, "Clk1"},
    {kClk1Source, "1/16"},
    {kMg2Host, "1/8"},
};

// A host's event list built once, outside the counted span.
struct EventList
{
    explicit EventList(const std::vector<vtest::MidiEvent>& events)
        : records(events.size()), bytes(sizeof(VstEvents) + events.size() * sizeof(VstEvent*))
    {
        auto* list = reinterpret_cast<VstEvents*>(bytes.data());
        list->numEvents = static_cast<int32_t>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            VstMidiEvent& e = records[i];
            e.type = kVstMidiType;
            e.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
            e.deltaFrames = events[i].offset;
            e.midiData[0] = static_cast<char>(events[i].status);
            e.midiData[1] = static_cast<char>(events[i].data1);
            e.midiData[2] = static_cast<char>(events[i].data2);
            list->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
    }
    VstEvents* List() { return reinterpret_cast<VstEvents*>(bytes.data()); }

    std::vector<VstMidiEvent> records;
    std::vector<unsigned char> bytes;
};

TEST(RealTime, ProcessingMidiAndParameterChangesAllocateNothingAndLockOnlyTheInstance)
{
    if (!vtest::RealTimeCounter::kAvailable)
    {
        GTEST_SKIP() << "the sanitizers own the allocator";
    }
    vtest::InstrumentHarness h(44100.0, 512);
    AEffect* effect = h.Plugin().Effect();
    // Slots 0 and 1 hold the busy patch under names too long for a string's own room, so a
    // program change between them recalls everything that runs.
    for (int slot : {1, 0})
    {
        for (const Setting& s : kBusyPatch)
        {
            ASSERT_TRUE(h.Plugin().SetParameterText(s.index, s.text)) << s.index;
        }
        char name[] = "Busy patch with a long name";
        effect->dispatcher(effect, effSetProgramName, 0, 0, name, 0.0f);
        effect->dispatcher(effect, effSetProgram, 0, slot, nullptr, 0.0f);
    }
    h.Synth().SetLearnEntry(21, kPanFinal);

    // Chords, bends, the wheel, the pedal, a learned controller, releases, all notes off; more
    // events than a block has control periods, some beyond the block.
    std::vector<vtest::MidiEvent> events;
    for (int k = 0; k < 12; ++k)
    {
        events.push_back({k * 40, 0x90, static_cast<uint8_t>(36 + 7 * k), 100});
    }
    events.push_back({5, 0xE0, 17, 80});
    events.push_back({6, 0xB0, 1, 90});
    events.push_back({7, 0xB0, 64, 127});
    events.push_back({300, 0xB0, 21, 30});
    events.push_back({310, 0xB0, 21, 97});
    events.push_back({400, 0x80, 36, 0});
    events.push_back({450, 0xB0, 64, 0});
    events.push_back({700, 0x90, 50, 0});
    EventList notes(events);
    EventList allOff({{0, 0xB0, 123, 0}});
    // Program changes to slots with long names and all sound off; a controller for an armed
    // learn.
    EventList immediate({{3, 0xC0, 1, 0}, {200, 0xC0, 0, 0}, {260, 0xB0, 120, 0}});
    EventList learn({{90, 0xB0, 30, 64}});
    // Far more events than the queue holds, in reverse time order.
    std::vector<vtest::MidiEvent> flood;
    for (int k = 0; k < 5000; ++k)
    {
        flood.push_back({(5000 - k) % 700, static_cast<uint8_t>(k % 2 ? 0x80 : 0x90),
                         static_cast<uint8_t>(24 + k % 80), 90});
    }
    EventList burst(flood);

    std::vector<double> inL(512, 0.1);
    std::vector<double> inR(512, -0.05);
    std::vector<double> outL(512);
    std::vector<double> outR(512);
    double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    const int blockSizes[] = {512, 37, 1, 300, 44, 511};

    auto exercise = [&](int rounds)
    {
        for (int round = 0; round < rounds; ++round)
        {
            effect->dispatcher(effect, effProcessEvents, 0, 0, notes.List(), 0.0f);
            for (int block : blockSizes)
            {
                effect->processDoubleReplacing(effect, in, out, block);
            }
            for (int index = 0; index < effect->numParams; ++index)
            {
                const float value = static_cast<float>((index * 37 + round * 11) % 100) / 99.0f;
                effect->setParameter(effect, index, value);
                (void)effect->getParameter(effect, index);
            }
            effect->processDoubleReplacing(effect, in, out, 512);
            effect->dispatcher(effect, effProcessEvents, 0, 0, allOff.List(), 0.0f);
            effect->processDoubleReplacing(effect, in, out, 512);

            effect->dispatcher(effect, effProcessEvents, 0, 0, immediate.List(), 0.0f);
            effect->processDoubleReplacing(effect, in, out, 512);
            h.Synth().ArmLearn(true, false);
            effect->dispatcher(effect, effProcessEvents, 0, 0, learn.List(), 0.0f);
            effect->setParameter(effect, kMg1Freq, 0.25f); // completes the learn
            effect->dispatcher(effect, effProcessEvents, 0, 0, burst.List(), 0.0f);
            effect->processDoubleReplacing(effect, in, out, 512);
            effect->processDoubleReplacing(effect, in, out, 300);
            effect->dispatcher(effect, effProcessEvents, 0, 0, allOff.List(), 0.0f);
            effect->processDoubleReplacing(effect, in, out, 512);
        }
    };

    exercise(3); // the steady state: first uses are over
    vtest::RealTimeCounter counter(h.Synth().Mutex().native_handle(),
                                   vtest::RealTimeCounter::Threads::Every);
    counter.resume();
    exercise(10);
    counter.pause();

    const vtest::RealTimeCounts counts = counter.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.otherLocks + counts.otherTryLocks, 0);
    // The counters do see the binding's lock, so a zero above means something.
    EXPECT_GT(counts.instanceLocks, 0);
    // The learned controller reached the host on the audio path; the last learn took hold.
    EXPECT_FALSE(h.Plugin().Host().automations.empty());
    EXPECT_EQ(h.Synth().LearnedParameter(30), kMg1Freq);
    EXPECT_FALSE(h.Synth().LearnArmed());
    EXPECT_TRUE(vtest::AllFinite(outL));
}
} // namespace
