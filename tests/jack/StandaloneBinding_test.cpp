// The standalone program's parts that need no JACK server: its command line, how it reads MIDI
// bytes and the transport, and the binding driven cycle by cycle with a real instrument, as
// JACK's process thread drives it. The binding must play what the plug-in plays, allocate
// nothing, and never wait for the instance lock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/standalone/JackHost.h"
#include "framework/standalone/MidiByteReader.h"
#include "framework/standalone/StandaloneOptions.h"
#include "framework/standalone/TransportTime.h"
#include "instrument/Vantrel.h"
#include "support/CoreBinding.h"
#include "support/PluginFixture.h"
#include "support/RealTimeCounter.h"
#include "support/Signal.h"

namespace
{
using platform::jack::Cycle;
using platform::jack::MidiEvent;
using platform::jack::PortId;
using platform::jack::TransportPosition;
using standalone::JackHost;

// ---- the command line ----

struct OptionCase
{
    std::vector<std::string> arguments;
    const char* error; // nullptr: accepted
};

TEST(StandaloneOptions, EveryOptionIsReadAndEveryMistakeIsNamed)
{
    const OptionCase cases[] = {
        {{}, nullptr},
        {{"--name", "Lead", "--connect", "--no-editor"}, nullptr},
        {{"--name=Lead Synth", "--program=Init", "--bank", "my bank.fxb"}, nullptr},
        {{"--program", "-1"}, nullptr}, // read here, refused against the bank
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"-n"}, "unknown option \"-n\""},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--name"}, "--name needs a value"},
        {{"--name", ""}, "--name takes a JACK client name"},
        {{"--name", std::string(64, 'x')}, "1 to 63 characters"},
        {{"--name", "a:b"}, "no ':'"},
        {{"--name", "a\nb"}, "no ':' and no control characters"},
        {{"--connect=yes"}, "--connect takes no value"},
        {{"--program", "  "}, "--program takes a program number or a program name"},
        {{"--bank="}, "--bank takes the path of a bank file"},
        {{"--bank"}, "--bank needs a value"},
    };
    for (const OptionCase& c : cases)
    {
        standalone::StandaloneOptions options;
        std::string error;
        const bool ok = standalone::parseStandaloneOptions(c.arguments, "Vantrel", options, error);
        std::string shown;
        for (const std::string& a : c.arguments)
        {
            shown += " [" + a + "]";
        }
        if (c.error == nullptr)
        {
            EXPECT_TRUE(ok) << shown << ": " << error;
        }
        else
        {
            EXPECT_FALSE(ok) << shown;
            EXPECT_NE(error.find(c.error), std::string::npos) << shown << ": " << error;
        }
    }

    standalone::StandaloneOptions options;
    std::string error;
    ASSERT_TRUE(standalone::parseStandaloneOptions(
        {"--name=Lead Synth", "--program", "12", "--bank", "b.fxb", "--connect", "--no-editor"},
        "Vantrel", options, error));
    EXPECT_EQ(options.clientName, "Lead Synth");
    EXPECT_EQ(options.program, "12");
    EXPECT_EQ(options.bankFile, "b.fxb");
    EXPECT_TRUE(options.connect);
    EXPECT_TRUE(options.noEditor);
    ASSERT_TRUE(standalone::parseStandaloneOptions({}, "Vantrel", options, error));
    EXPECT_EQ(options.clientName, "Vantrel");
    EXPECT_FALSE(options.connect || options.noEditor || options.help);
}

TEST(StandaloneOptions, HelpExplainsEveryOption)
{
    const std::string usage = standalone::standaloneUsage("vantrel", "Vantrel");
    for (const char* option : {"--name NAME", "--connect", "--no-editor", "--program N|NAME",
                               "--bank FILE.fxb", "--help", "--version"})
    {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_NE(usage.find("\"Vantrel\""), std::string::npos);
    EXPECT_NE(usage.find("PipeWire"), std::string::npos);
}

TEST(StandaloneOptions, ProgramsAreFoundByNumberOrName)
{
    const std::vector<std::string> names{"LED: Lead", "Init", "init", "Pad", "PAD: Soft"};
    struct Case
    {
        const char* choice;
        int program;
        const char* error;
    };
    const Case cases[] = {
        {"0", 0, nullptr},
        {"4", 4, nullptr},
        {" 3 ", 3, nullptr},
        {"Init", 1, nullptr},
        {"init", 2, nullptr},
        {"pad: soft", 4, nullptr},
        {"Pad", 3, nullptr},
        {"5", -1, "numbered 0 to 4"},
        {"-1", -1, "numbered 0 to 4"},
        {"INIT", -1, "several programs"},
        {"Nothing", -1, "no program of the bank has that name"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(standalone::resolveProgram(c.choice, names, error), c.program) << c.choice;
        if (c.error != nullptr)
        {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.choice << ": " << error;
        }
    }
}

// ---- MIDI bytes and the transport ----

TEST(MidiByteReader, ReadsWhatACableCarries)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> events;
        std::vector<std::array<uint8_t, 3>> messages;
    };
    const Case cases[] = {
        {"whole messages", {{0x90, 69, 100}, {0x80, 69, 0}}, {{0x90, 69, 100}, {0x80, 69, 0}}},
        {"running status in one event",
         {{0x91, 60, 90, 64, 90, 67, 0}},
         {{0x91, 60, 90}, {0x91, 64, 90}, {0x91, 67, 0}}},
        {"running status across events", {{0xB0, 1, 10}, {1, 20}}, {{0xB0, 1, 10}, {0xB0, 1, 20}}},
        {"one data byte", {{0xC2, 5, 7}, {0xD0, 33}}, {{0xC2, 5, 0}, {0xC2, 7, 0}, {0xD0, 33, 0}}},
        {"clock inside a message", {{0x90, 0xF8, 60, 0xFE, 100}}, {{0x90, 60, 100}}},
        {"exclusive skipped, status ended",
         {{0x90, 60, 1}, {0xF0, 0x7E, 1, 2, 0xF7}, {61, 1}},
         {{0x90, 60, 1}}},
        {"song position skipped", {{0xF2, 1, 2}, {0x90, 62, 3}}, {{0x90, 62, 3}}},
        {"data without status", {{60, 100}}, {}},
    };
    for (const Case& c : cases)
    {
        standalone::MidiByteReader reader;
        std::vector<std::array<uint8_t, 3>> read;
        int32_t frame = 0;
        for (const auto& bytes : c.events)
        {
            reader.read(bytes.data(), bytes.size(), frame++,
                        [&](const MidiMessage& msg) {
                            read.push_back({msg.status, msg.data1, msg.data2});
                        });
        }
        EXPECT_EQ(read, c.messages) << c.what;
    }
}

TEST(TransportTime, BarsAndBeatsBecomeQuarterNotesAndNoPositionStandsStill)
{
    TransportPosition none;
    none.rolling = true;
    none.frame = 96000;
    const HostTimeInfo still = standalone::hostTimeFrom(none);
    const HostTimeInfo defaults;
    EXPECT_EQ(still.ppqPos, defaults.ppqPos);
    EXPECT_EQ(still.samplePos, defaults.samplePos);
    EXPECT_EQ(still.tempo, defaults.tempo);
    EXPECT_FALSE(still.transportIsRunning);

    struct Case
    {
        int bar, beat, tick;
        double beatsPerBar, beatType, bpm;
        bool rolling;
        double ppq, barStart, tempo;
        int numerator, denominator;
    };
    const Case cases[] = {
        // 4/4 at 120: bar 3, beat 2, half a beat on.
        {3, 2, 960, 4, 4, 120, true, 9.5, 8.0, 120.0, 4, 4},
        // 6/8 with 180 eighths a minute: bar 2, beat 4 is 9 eighths in.
        {2, 4, 0, 6, 8, 180, false, 4.5, 3.0, 90.0, 6, 8},
        // 3/2 with 60 halves a minute: bar 1, beat 3.
        {1, 3, 0, 3, 2, 60, true, 4.0, 0.0, 120.0, 3, 2},
    };
    for (const Case& c : cases)
    {
        TransportPosition position;
        position.hasBarBeat = true;
        position.rolling = c.rolling;
        position.frame = 48000;
        position.bar = c.bar;
        position.beat = c.beat;
        position.tick = c.tick;
        position.ticksPerBeat = 1920;
        position.beatsPerBar = c.beatsPerBar;
        position.beatType = c.beatType;
        position.beatsPerMinute = c.bpm;
        const HostTimeInfo info = standalone::hostTimeFrom(position);
        EXPECT_DOUBLE_EQ(info.ppqPos, c.ppq) << c.bar << "." << c.beat;
        EXPECT_DOUBLE_EQ(info.lastBarPos, c.barStart);
        EXPECT_DOUBLE_EQ(info.tempo, c.tempo);
        EXPECT_DOUBLE_EQ(info.samplePos, 48000.0);
        EXPECT_EQ(info.numerator, c.numerator);
        EXPECT_EQ(info.denominator, c.denominator);
        EXPECT_EQ(info.transportIsRunning, c.rolling);
    }
    // A master that says nonsense is no master.
    TransportPosition broken;
    broken.hasBarBeat = true;
    broken.beatType = 0.0;
    EXPECT_EQ(standalone::hostTimeFrom(broken).ppqPos, defaults.ppqPos);
}

// ---- the binding, cycle by cycle ----

// What JACK's process thread hands the binding: the client's five ports, MIDI for this cycle.
constexpr PortId kMidiPort = 0;
constexpr std::array<PortId, 2> kInputPorts{1, 2};
constexpr std::array<PortId, 2> kOutputPorts{3, 4};

class FakeCycle final : public Cycle
{
  public:
    explicit FakeCycle(uint32_t frames) { resize(frames); }

    void resize(uint32_t frames)
    {
        mFrames = frames;
        for (auto& port : mAudio)
        {
            port.assign(frames, 0.5f); // stale data the binding must overwrite
        }
        for (float& sample : mAudio[1])
        {
            sample = 0.0f;
        }
        for (float& sample : mAudio[2])
        {
            sample = 0.0f;
        }
    }
    void addMidi(uint32_t frame, std::vector<uint8_t> bytes)
    {
        mEvents.push_back({frame, std::move(bytes)});
    }
    void clearMidi() { mEvents.clear(); }
    const std::vector<float>& output(int channel) const
    {
        return mAudio[static_cast<size_t>(kOutputPorts[static_cast<size_t>(channel)])];
    }

    uint32_t frames() const noexcept override { return mFrames; }
    float* audio(PortId port) noexcept override
    {
        return port >= 1 && port <= 4 ? mAudio[static_cast<size_t>(port)].data() : nullptr;
    }
    uint32_t midiEventCount(PortId port) noexcept override
    {
        return port == kMidiPort ? static_cast<uint32_t>(mEvents.size()) : 0;
    }
    bool midiEvent(PortId port, uint32_t index, MidiEvent& event) noexcept override
    {
        if (port != kMidiPort || index >= mEvents.size())
        {
            return false;
        }
        event.frame = mEvents[index].first;
        event.bytes = mEvents[index].second.data();
        event.size = mEvents[index].second.size();
        return true;
    }
    TransportPosition transport() noexcept override { return {}; }

  private:
    uint32_t mFrames = 0;
    std::array<std::vector<float>, 5> mAudio;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mEvents;
};

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPeriod = 512;

// The instrument on "Init", started through the binding as the program starts it.
struct BoundInstrument
{
    BoundInstrument()
    {
        plug.InitProgram();
        plug.SetHost(&host);
        host.setPorts(kMidiPort, kInputPorts, kOutputPorts);
        host.start(kRate, kPeriod);
    }
    ~BoundInstrument() { plug.SetHost(nullptr); }

    // Runs cycles until `frames` samples of the left output are gathered.
    std::vector<double> play(FakeCycle& cycle, size_t frames)
    {
        std::vector<double> left;
        while (left.size() < frames)
        {
            host.process(cycle);
            cycle.clearMidi();
            for (float sample : cycle.output(0))
            {
                left.push_back(static_cast<double>(sample));
            }
        }
        left.resize(frames);
        return left;
    }

    vtest::ScopedConfigHome home;
    Vantrel plug;
    JackHost host{plug};
};

TEST(JackHost, PlaysWhatThePlugInPlaysWithMidiAtItsFrame)
{
    BoundInstrument bound;
    FakeCycle cycle(kPeriod);
    cycle.addMidi(100, {0x90, 69, 100});
    const std::vector<double> played = bound.play(cycle, kRate);

    // The same core driven by the test binding of the core alone, as any format drives it.
    vtest::ScopedConfigHome home;
    Vantrel direct;
    direct.InitProgram();
    vtest::CoreBinding binding(direct);
    binding.Start(kRate, static_cast<int>(kPeriod));
    MidiMessage noteOn;
    noteOn.offset = 100;
    noteOn.status = 0x90;
    noteOn.data1 = 69;
    noteOn.data2 = 100;
    binding.Midi(noteOn);
    std::vector<double> left(kPeriod);
    std::vector<double> right(kPeriod);
    std::vector<double> reference;
    while (reference.size() < kRate)
    {
        binding.Process(nullptr, nullptr, left.data(), right.data(), static_cast<int>(kPeriod));
        for (double sample : left)
        {
            reference.push_back(static_cast<double>(static_cast<float>(sample)));
        }
    }
    reference.resize(kRate);
    EXPECT_EQ(played, reference);

    // The note starts within one control period (a millisecond: 48 samples) of its frame, as
    // in the plug-ins; A4 after it.
    constexpr long kControlPeriod = kRate / 1000;
    const auto first =
        std::find_if(played.begin(), played.end(), [](double x) { return x != 0.0; });
    ASSERT_NE(first, played.end());
    EXPECT_LT(std::labs(static_cast<long>(first - played.begin()) - 100), kControlPeriod);
    EXPECT_GT(vtest::Rms(played, 100, 1000), 1e-4);
    EXPECT_NEAR(vtest::MeasureFrequency(played, kRate, kRate / 4, kRate), 440.0, 0.5);
    EXPECT_EQ(bound.host.silentCycles(), 0u);
}

TEST(JackHost, ACycleAllocatesNothingAndWaitsForNoLock)
{
    if (!vtest::RealTimeCounter::kAvailable)
    {
        GTEST_SKIP() << "the sanitizers' runtimes own malloc and the mutex functions";
    }
    BoundInstrument bound;
    FakeCycle cycle(kPeriod);
    // Warm up: every voice, queue and table has been touched once.
    for (int note = 48; note < 72; ++note)
    {
        cycle.addMidi(static_cast<uint32_t>(note), {0x90, static_cast<uint8_t>(note), 90});
    }
    bound.play(cycle, kRate / 2);

    // Only this thread counts: it plays JACK's process thread.
    vtest::RealTimeCounter counter(bound.plug.Mutex().native_handle(),
                                   vtest::RealTimeCounter::Threads::Calling);
    for (int round = 0; round < 50; ++round)
    {
        // Note-ons in running status, a controller, pitch bend, note-offs, a clock byte.
        cycle.addMidi(0, {0x90, 60, 100, 64, 100, 67, 100});
        cycle.addMidi(10, {0xB0, 1, static_cast<uint8_t>(round)});
        cycle.addMidi(20, {0xE0, 0, 70});
        cycle.addMidi(30, {0x80, 60, 0, 64, 0, 67, 0});
        cycle.addMidi(511, {0xF8});
        // Only the cycle counts, not the test's own preparation of its events.
        counter.resume();
        bound.host.process(cycle);
        counter.pause();
        cycle.clearMidi();
    }
    // A flood: far more messages in one cycle than the event queue holds, half of them in
    // running status. The queue cuts what finds no room, as in the plug-ins.
    for (uint32_t i = 0; i < 4000; ++i)
    {
        const auto note = static_cast<uint8_t>(36 + i % 48);
        if (i % 2 == 0)
        {
            cycle.addMidi(i % kPeriod, {0x90, note, 100});
        }
        else
        {
            cycle.addMidi(i % kPeriod, {note, 0});
        }
    }
    counter.resume();
    bound.host.process(cycle);
    counter.pause();
    cycle.clearMidi();
    for (float sample : cycle.output(0))
    {
        ASSERT_TRUE(std::isfinite(sample));
    }
    // A blocking lock of any mutex but the instance's (which the cycle already holds, so taking
    // it again never waits) is a wait the audio thread must not make.
    const vtest::RealTimeCounts counts = counter.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.otherLocks, 0);
    // The counter does see the cycle's try of the instance lock, so the zeros mean something.
    EXPECT_GT(counts.instanceLocks, 0);
}

TEST(JackHost, APanelHoldingTheLockGetsSilenceAndTheNoteWaitsForTheNextCycle)
{
    BoundInstrument bound;
    FakeCycle cycle(kPeriod);
    std::mutex handshake;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread panel(
        [&]
        {
            std::lock_guard<std::recursive_mutex> instance(bound.plug.Mutex());
            std::unique_lock<std::mutex> lock(handshake);
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> lock(handshake);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; }))
            << "the panel thread never took the lock";
    }
    cycle.addMidi(200, {0x90, 69, 100});
    bound.host.process(cycle); // returns at once: a test that hangs here has failed
    cycle.clearMidi();
    EXPECT_EQ(bound.host.silentCycles(), 1u);
    for (float sample : cycle.output(0))
    {
        ASSERT_EQ(sample, 0.0f);
    }
    {
        std::lock_guard<std::mutex> lock(handshake);
        release = true;
    }
    changed.notify_all();
    panel.join();

    // The kept note-on sounds from the start of the next cycle.
    const std::vector<double> played = bound.play(cycle, kRate / 2);
    EXPECT_GT(vtest::Rms(played, 0, kPeriod), 1e-4);
    EXPECT_NEAR(vtest::MeasureFrequency(played, kRate, kRate / 8, kRate / 2), 440.0, 0.5);
}

TEST(JackHost, FollowsTheServersBufferSizeAndRate)
{
    BoundInstrument bound;
    ASSERT_TRUE(bound.host.bufferSizeChanged(1024));
    EXPECT_EQ(bound.plug.GetBlockSize(), 1024);
    FakeCycle cycle(1024);
    cycle.addMidi(0, {0x90, 69, 100});
    std::vector<double> played = bound.play(cycle, kRate / 2);
    EXPECT_NEAR(vtest::MeasureFrequency(played, kRate, kRate / 8, kRate / 2), 440.0, 0.5);

    // A rate change: the same key, still in tune at the new rate.
    ASSERT_TRUE(bound.host.sampleRateChanged(96000));
    EXPECT_EQ(bound.plug.GetSampleRate(), 96000.0);
    cycle.addMidi(0, {0x80, 69, 0, 0x90, 69, 100});
    played = bound.play(cycle, 48000);
    EXPECT_NEAR(vtest::MeasureFrequency(played, 96000.0, 12000, 48000), 440.0, 0.5);

    // Nonsense from a server is refused; a cycle larger than announced is silence, not an
    // overrun.
    EXPECT_FALSE(bound.host.bufferSizeChanged(0));
    EXPECT_FALSE(bound.host.sampleRateChanged(0));
    const uint64_t silentBefore = bound.host.silentCycles();
    cycle.resize(2048);
    bound.host.process(cycle);
    EXPECT_EQ(bound.host.silentCycles(), silentBefore + 1);
    for (float sample : cycle.output(1))
    {
        ASSERT_EQ(sample, 0.0f);
    }
}
} // namespace
