// What a careless or hostile host may do, through the loaded plug-in: process doubles in place,
// set absurd sample rates, feed non-finite input, hand over chunks that must be refused, send
// data bytes with the top bit set, give the published text room, type loose number texts, give
// no song position, and cut its blocks any way while immediate events arrive.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "instrument/ParameterTable.h"
#include "modulation/Spectrum.h"
#include "support/ByteReaders.h"
#include "support/Patch.h"
#include "support/PluginFixture.h"
#include "support/Signal.h"

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kPeriod = 44; // control period at 44100 Hz
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Renders frames samples in blocks cycling through pattern; each event (offset counted from the
// start of the render) goes with the block it falls into, as a host sends it. The input, when
// given, is read at the same positions.
vtest::StereoBuffer RenderTimed(vtest::PluginInstance& plugin, int frames,
                                const std::vector<int>& pattern,
                                const std::vector<vtest::MidiEvent>& events,
                                const std::vector<double>* input = nullptr)
{
    vtest::StereoBuffer out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0);
    out.right.assign(static_cast<std::size_t>(frames), 0.0);
    std::size_t which = 0;
    for (int done = 0; done < frames;)
    {
        // The pattern repeats, and the last block is clipped to what remains. For 4096 frames with
        // {999, 2, 5000} the blocks are 999, 2 and 3095.
        const int size = std::min(pattern[which++ % pattern.size()], frames - done);
        for (const vtest::MidiEvent& e : events)
        {
            // Block ranges never overlap, so each event is sent exactly once. An event at 1000
            // with blocks of 100 goes with the block starting at 1000, at local offset 0.
            if (e.offset >= done && e.offset < done + size)
            {
                plugin.Midi(e.offset - done, e.status, e.data1, e.data2);
            }
        }
        // With no input, both channels get null. With input, both channels read the same samples.
        const double* in = input ? input->data() + done : nullptr;
        plugin.ProcessBlock(size, out.left.data() + done, out.right.data() + done, in, in);
        done += size;
    }
    return out;
}

// Returns the index of the first unequal sample, or the shorter length when one vector is a prefix
// of the other. A NaN sample always counts as a difference.
std::size_t FirstDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        if (a[i] != b[i])
        {
            return i;
        }
    }
    return std::min(a.size(), b.size());
}

// ---- double precision in place ----

TEST(HostMisuse, DoublePrecisionInPlaceKeepsTheHostInput)
{
    vtest::ScopedConfigHome home;
    // Two instances with the same patch: one renders with separate input and output buffers to
    // give the expected result, the other renders in place.
    auto apart = vtest::LoadPatched(kRate, {{kResMix, "1"}});
    auto inPlace = vtest::LoadPatched(kRate, {{kResMix, "1"}});
    ASSERT_TRUE(apart && inPlace);
    const std::vector<double> input = vtest::SteadyInput(4 * kBlock, 0.5);
    const vtest::StereoBuffer expected = apart->Render(4 * kBlock, {kBlock}, &input, &input);

    std::vector<double> left;
    AEffect* effect = inPlace->Effect();
    for (int block = 0; block < 4; ++block)
    {
        std::vector<double> l(kBlock, 0.5);
        std::vector<double> r(kBlock, 0.5);
        double* io[2] = {l.data(), r.data()};
        // Inputs and outputs are the same arrays, so the plug-in must finish reading each input
        // sample before its output overwrites it.
        effect->processDoubleReplacing(effect, io, io, kBlock);
        left.insert(left.end(), l.begin(), l.end());
    }
    // "Res Mix" 1 and "Final" 0.25: the input's sum at a quarter, on each side.
    EXPECT_NEAR(expected.left.back(), 0.25, 1e-9);
    // Exact equality, sample for sample. Only the left channel of the in-place run is kept.
    EXPECT_EQ(left, expected.left);
}

// ---- sample rates ----

TEST(HostMisuse, AbsurdSampleRatesAreRefusedAndTheRateKept)
{
    vtest::ScopedConfigHome home;
    auto render = [](vtest::PluginInstance& plugin)
    {
        plugin.NoteOn(0, 69);
        return plugin.Render(4096, kBlock).left;
    };
    auto reference = vtest::LoadPatched(kRate, {});
    ASSERT_TRUE(reference);
    const std::vector<double> expected = render(*reference);
    ASSERT_GT(vtest::Peak(expected), 0.01);

    const float rates[] = {std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           0.0f,
                           -44100.0f,
                           1.3e11f,
                           2147483648.0f, // 2^31
                           1e30f};
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        auto plugin = vtest::LoadPatched(kRate, {});
        ASSERT_TRUE(plugin);
        // The bad rate is sent to an instance already started at 44100 Hz, then a suspend and
        // resume redoes any rate-dependent setup. Output identical to the reference shows the rate
        // was refused and 44100 Hz kept.
        plugin->Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        plugin->Dispatch(effMainsChanged, 0, 0);
        plugin->Dispatch(effMainsChanged, 0, 1);
        EXPECT_EQ(render(*plugin), expected);
    }
}

// ---- non-finite input ----

struct EffectPathCase
{
    const char* name;
    std::vector<vtest::Setting> patch;
};

class NonFiniteInput : public ::testing::TestWithParam<EffectPathCase>
{
};

// A block of bad input sounds like a block of silence, and leaves nothing behind.
TEST_P(NonFiniteInput, IsSilenceBeforeTheEffectPath)
{
    vtest::ScopedConfigHome home;
    std::vector<vtest::Setting> patch = {{kResMix, "0.5"}};
    // The case's settings are appended after "Res Mix" 0.5, so every case has input in its mix.
    patch.insert(patch.end(), GetParam().patch.begin(), GetParam().patch.end());
    constexpr int kFrames = 16 * kBlock;
    std::vector<double> silent = vtest::SteadyInput(kFrames, 0.3);
    // The reference silences block 1 (samples 512 to 1023). The poisoned runs fill those same
    // samples with NaN or ±infinity.
    std::fill(silent.begin() + kBlock, silent.begin() + 2 * kBlock, 0.0);
    auto reference = vtest::LoadPatched(kRate, patch);
    ASSERT_TRUE(reference);
    const std::vector<vtest::MidiEvent> note = {{0, 0x90, 60, 100}};
    const vtest::StereoBuffer expected = RenderTimed(*reference, kFrames, {kBlock}, note, &silent);
    ASSERT_TRUE(vtest::AllFinite(expected.left));

    for (double bad : {kNaN, kInf, -kInf})
    {
        SCOPED_TRACE(bad);
        std::vector<double> poisoned = silent;
        std::fill(poisoned.begin() + kBlock, poisoned.begin() + 2 * kBlock, bad);
        auto plugin = vtest::LoadPatched(kRate, patch);
        ASSERT_TRUE(plugin);
        const vtest::StereoBuffer out = RenderTimed(*plugin, kFrames, {kBlock}, note, &poisoned);
        // Both channels must match bit for bit over all 16 blocks, so no non-finite value may
        // survive in any state after the bad block.
        EXPECT_EQ(out.left, expected.left);
        EXPECT_EQ(out.right, expected.right);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EffectPath, NonFiniteInput,
    ::testing::Values(EffectPathCase{"Resonators", {{kResIntensity, "0.6"}}},
                      EffectPathCase{"Ensemble", {{kEnsemble, "on"}}},
                      EffectPathCase{"Both", {{kResIntensity, "0.6"}, {kEnsemble, "on"}}}),
    [](const ::testing::TestParamInfo<EffectPathCase>& p) { return std::string(p.param.name); });

// ---- refused chunks ----

// Everything a refused chunk must leave as it was: every value, every slot's name, the program.
struct Observed
{
    std::vector<float> values;
    std::vector<std::string> names;
    intptr_t program = 0;
};

// Reads every parameter, the name of each of numPrograms slots through the indexed query, and the
// current program number.
Observed Observe(vtest::PluginInstance& plugin)
{
    Observed o;
    for (int i = 0; i < plugin.Effect()->numParams; ++i)
    {
        o.values.push_back(plugin.GetParameter(i));
    }
    for (int k = 0; k < plugin.Effect()->numPrograms; ++k)
    {
        char name[256] = {};
        plugin.Dispatch(effGetProgramNameIndexed, k, 0, name);
        o.names.push_back(name);
    }
    o.program = plugin.Dispatch(effGetProgram);
    return o;
}

// Index 1 asks for the current program, 0 for the bank. The bytes are copied at once so later
// comparisons do not depend on the plug-in's buffer. A non-positive size or null data gives an
// empty vector.
std::vector<uint8_t> HostChunk(vtest::PluginInstance& plugin, bool isProgram)
{
    void* data = nullptr;
    const intptr_t size = plugin.Dispatch(effGetChunk, isProgram ? 1 : 0, 0, &data);
    if (size <= 0 || !data)
    {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

TEST(HostMisuse, RefusedChunksLeaveTheInstrumentAsItWas)
{
    vtest::ScopedConfigHome home;
    auto plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    plugin->Start(kRate, kBlock);
    plugin->Dispatch(effSetProgram, 0, 5);
    const std::vector<uint8_t> bank = HostChunk(*plugin, false);
    const std::vector<uint8_t> program = HostChunk(*plugin, true);
    // The bank must be larger than a program, or "half a bank" and "a program where a bank
    // belongs" would not be distinct malformed inputs.
    ASSERT_GT(bank.size(), program.size());
    const float storedCutoff = plugin->GetParameter(kCutoff);
    // An edit the slot has not stored yet.
    plugin->SetParameter(kFinal, 0.8f);
    plugin->SetParameter(kCutoff, 0.3f);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool isProgram;
    };
    const std::vector<Case> cases = {
        {"one byte as a program", {0x41}, true},
        {"one byte as a bank", {0x41}, false},
        {"800 letters as a program", std::vector<uint8_t>(800, 'A'), true},
        {"800 letters as a bank", std::vector<uint8_t>(800, 'A'), false},
        {"half a bank", std::vector<uint8_t>(bank.begin(), bank.begin() + bank.size() / 2), false},
        {"a program where a bank belongs", program, false},
        // Far beyond any real state: 64 MiB of zeros.
        {"64 MiB of zeros as a program", std::vector<uint8_t>(64u << 20, 0), true},
        {"64 MiB of zeros as a bank", std::vector<uint8_t>(64u << 20, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Observed before = Observe(*plugin);
        // The bytes are copied because effSetChunk takes a non-const pointer. A refusal is
        // reported as 0.
        std::vector<uint8_t> bytes = c.bytes;
        EXPECT_EQ(plugin->Dispatch(effSetChunk, c.isProgram ? 1 : 0,
                                   static_cast<intptr_t>(bytes.size()), bytes.data()),
                  0);
        const Observed after = Observe(*plugin);
        EXPECT_EQ(after.values, before.values);
        EXPECT_EQ(after.names, before.names);
        EXPECT_EQ(after.program, before.program);
    }

    // The instrument's own chunk is still taken, and brings its values back.
    std::vector<uint8_t> again = program;
    EXPECT_EQ(plugin->Dispatch(effSetChunk, 1, static_cast<intptr_t>(again.size()), again.data()),
              1);
    EXPECT_FLOAT_EQ(plugin->GetParameter(kCutoff), storedCutoff);
    // Makes sure the stored cutoff differs from the edit; otherwise the restore check above would
    // prove nothing.
    EXPECT_NE(storedCutoff, 0.3f);
}

// ---- MIDI data bytes ----

// A data byte carries seven bits: a set top bit is not part of the value.
TEST(HostMisuse, DataBytesCountSevenBits)
{
    vtest::ScopedConfigHome home;
    struct Case
    {
        const char* name;
        vtest::MidiEvent raw;
        vtest::MidiEvent masked;
    };
    // Each masked byte is the raw byte AND 0x7F: 0xBC becomes 0x3C, 0xE4 becomes 0x64, 0xFB
    // becomes 0x7B (controller 123), and 0x83 becomes 0x03.
    const Case cases[] = {
        {"pitch bend", {600, 0xE0, 0xFF, 0xFF}, {600, 0xE0, 0x7F, 0x7F}},
        {"note on", {600, 0x90, 0xBC, 0xE4}, {600, 0x90, 0x3C, 0x64}},
        {"all notes off", {600, 0xB0, 0xFB, 0x80}, {600, 0xB0, 0x7B, 0x00}},
        {"program change", {600, 0xC0, 0x83, 0x00}, {600, 0xC0, 0x03, 0x00}},
    };
    auto render = [](const vtest::MidiEvent& event)
    {
        // A bend range of 2 makes the bend case audible. Each render holds note 57 from sample 0
        // and sends the case's event at 600.
        auto plugin = vtest::LoadPatched(kRate, {{kPitchBendRange, "2"}});
        if (!plugin)
        {
            return std::vector<double>{};
        }
        return RenderTimed(*plugin, 8192, {kBlock}, {{0, 0x90, 57, 100}, event}).left;
    };
    const std::vector<double> untouched = render({0, 0xF8, 0, 0}); // a clock tick: nothing
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<double> expected = render(c.masked);
        // Each masked event must change the output; otherwise matching the raw render would be
        // trivial.
        ASSERT_NE(expected, untouched);
        EXPECT_EQ(render(c.raw), expected);
    }
}

// ---- texts ----

std::string ChunkTailName(const std::vector<uint8_t>& chunk, std::size_t length)
{
    // Expects the program chunk to end with a 32-bit little-endian byte count followed by that
    // many name bytes. For "Bass" the tail is the count 4, then the four letters. On a mismatch it
    // returns a marker text, so the expectation prints something readable.
    if (chunk.size() < length + 4 ||
        bytes::LE32(chunk, chunk.size() - length - 4) != static_cast<int32_t>(length))
    {
        return "(no such name at the end of the chunk)";
    }
    return bytes::Text(chunk, chunk.size() - length, length);
}

TEST(HostMisuse, ProgramNamesFitThePublishedRoomInWholeCharacters)
{
    vtest::ScopedConfigHome home;
    auto plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    plugin->Start(kRate, kBlock);
    // "PAD: Wobble String Synth" is 24 bytes: stored whole, read back cut to 23. That shows the
    // stored name may be longer than the published room.
    const std::string a22(22, 'a');
    const std::string a31(31, 'a');
    struct Case
    {
        std::string set;
        std::string readBack; // at most 23 bytes and the terminator
        std::string stored;
    };
    const Case cases[] = {
        {"Bass", "Bass", "Bass"},
        {"PAD: Wobble String Synth", "PAD: Wobble String Synt", "PAD: Wobble String Synth"},
        // "\xC3\xA9" is one character: it is read back whole or not at all.
        {a22 + "\xC3\xA9", a22, a22 + "\xC3\xA9"},
        {a31 + "\xC3\xA9", std::string(23, 'a'), a31},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        std::string name = c.set;
        plugin->Dispatch(effSetProgramName, 0, 0, name.data());
        for (int32_t opcode : {effGetProgramName, effGetProgramNameIndexed})
        {
            char room[64];
            // The 0x55 fill shows any byte the plug-in writes past kVstMaxProgNameLen in the
            // 64-byte room.
            std::memset(room, 0x55, sizeof room);
            // The indexed query is asked about the current program, so both opcodes must return
            // the same text.
            const intptr_t index =
                opcode == effGetProgramName ? 0 : plugin->Dispatch(effGetProgram);
            plugin->Dispatch(opcode, static_cast<int32_t>(index), 0, room);
            ASSERT_NE(std::memchr(room, 0, kVstMaxProgNameLen), nullptr) << opcode;
            EXPECT_EQ(std::string(room), c.readBack) << opcode;
            for (std::size_t i = kVstMaxProgNameLen; i < sizeof room; ++i)
            {
                EXPECT_EQ(room[i], 0x55) << opcode << " wrote byte " << i;
            }
        }
        EXPECT_EQ(ChunkTailName(HostChunk(*plugin, true), c.stored.size()), c.stored);
    }
}

TEST(HostMisuse, ParameterTextsAreWholeNumbersOrDisplayTexts)
{
    vtest::ScopedConfigHome home;
    auto plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
    ASSERT_TRUE(plugin);
    plugin->Start(kRate, kBlock);
    struct Case
    {
        int index;
        const char* text;
        bool accepted;
        const char* display; // afterwards
    };
    // The cases run in order on one instance, so each refused text must leave the last accepted
    // value: 12.5 for the rate and Square for the wave. A number is accepted only as a plain
    // decimal, optionally with leading blanks. A choice takes its exact display text or a whole
    // index.
    const Case cases[] = {
        {kMg1Freq, "7", true, "7.0"},           {kMg1Freq, "5.5", true, "5.5"},
        {kMg1Freq, " 12.5", true, "12.5"},      {kMg1Freq, "0x10", false, "12.5"},
        {kMg1Freq, "5.5abc", false, "12.5"},    {kMg1Freq, "5,5", false, "12.5"},
        {kMg1Freq, "3 4", false, "12.5"},       {kMg1Freq, "", false, "12.5"},
        {kMg1Freq, "inf", false, "12.5"},       {kMg1Wave, "Saw Up", true, "Saw Up"},
        {kMg1Wave, "Saw Upx", false, "Saw Up"}, {kMg1Wave, "3", true, "Square"},
        {kMg1Wave, "3rd", false, "Square"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plugin->SetParameterText(c.index, c.text), c.accepted);
        EXPECT_EQ(plugin->ParameterDisplay(c.index), c.display);
    }
}

// ---- no song position ----

struct NoPositionCase
{
    const char* name;
    std::vector<vtest::Setting> patch;
};

class NoSongPosition : public ::testing::TestWithParam<NoPositionCase>
{
};

// Generators locked to host divisions stand still while the host gives no song position,
// whether it answers the time query with nothing, with an empty record, or with a playing
// transport and a tempo but no position.
TEST_P(NoSongPosition, HostSyncedGeneratorsStandStill)
{
    vtest::ScopedConfigHome home;
    std::vector<vtest::Setting> patch = {{kResMix, "1"}};
    patch.insert(patch.end(), GetParam().patch.begin(), GetParam().patch.end());
    // Answer 0: the host does not answer the time query. Answer 1: it answers with an all-zero
    // record. Answer 2: it reports a playing transport at 120 BPM but sets no position flag.
    for (int answer = 0; answer < 3; ++answer)
    {
        SCOPED_TRACE(answer);
        auto plugin = vtest::LoadPatched(kRate, patch);
        ASSERT_TRUE(plugin);
        vtest::HostRecorder& host = plugin->Host();
        host.answerTime = answer > 0;
        host.time = VstTimeInfo{};
        host.time.sampleRate = kRate;
        if (answer == 2)
        {
            host.time.flags = kVstTransportPlaying | kVstTempoValid;
            host.time.tempo = 120.0;
        }
        // One second of steady input at 0.5 is rendered, with no notes.
        const int frames = static_cast<int>(kRate);
        const std::vector<double> input = vtest::SteadyInput(frames, 0.5);
        const std::vector<double> out = RenderTimed(*plugin, frames, {kBlock}, {}, &input).left;
        // After the first tenth of a second (glides, the first control periods) nothing moves.
        const auto from = out.begin() + frames / 10;
        const auto [low, high] = std::minmax_element(from, out.end());
        // A spread under 1e-9 over the remaining nine tenths means the synced generator is not
        // moving the level at all.
        EXPECT_LT(*high - *low, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Generators, NoSongPosition,
                         ::testing::Values(NoPositionCase{"Mg1",
                                                          {{kAmMod, "on"},
                                                           {kAmIntensity, "0.5"},
                                                           {kMg1Wave, "Saw Up"},
                                                           {kMg1Host, "1/16"}}},
                                           NoPositionCase{"Mg2",
                                                          {{kMg2Host, "1/16"},
                                                           {kVp1Source, "MG2"},
                                                           {kVp1A, "1"},
                                                           {kVp1B, "0"},
                                                           {kVca1Source, "VP1"}}},
                                           NoPositionCase{"SampleAndHold",
                                                          {{kShInput, "Rnd"},
                                                           {kShHost, "1/16"},
                                                           {kVp1Source, "S/H"},
                                                           {kVp1A, "1"},
                                                           {kVp1B, "0"},
                                                           {kVca1Source, "VP1"}}}),
                         [](const ::testing::TestParamInfo<NoPositionCase>& p)
                         { return std::string(p.param.name); });

// ---- immediate events ----

struct ImmediateCase
{
    const char* name;
    vtest::MidiEvent event;
};

class ImmediateEvents : public ::testing::TestWithParam<ImmediateCase>
{
};

// All notes off, all sound off and a program change sound the same however the host cuts its
// blocks, and act at the start of a control period within one period of their sample, as
// notes do.
TEST_P(ImmediateEvents, ActAtTheirControlPeriodWhateverTheBlocks)
{
    vtest::ScopedConfigHome home;
    constexpr int kAt = 1000;
    // A three-note chord starts at sample 0, and the case's event is added at sample 1000.
    const std::vector<vtest::MidiEvent> chord = {
        {0, 0x90, 60, 100}, {0, 0x90, 64, 100}, {0, 0x90, 67, 100}};
    std::vector<vtest::MidiEvent> events = chord;
    vtest::MidiEvent event = GetParam().event;
    event.offset = kAt;
    events.push_back(event);

    auto render = [](const std::vector<vtest::MidiEvent>& list, const std::vector<int>& pattern)
    {
        auto plugin = vtest::LoadPatched(kRate, {});
        if (!plugin)
        {
            return std::vector<double>{};
        }
        return RenderTimed(*plugin, 4096, pattern, list).left;
    };
    const std::vector<double> whole = render(events, {kBlock});
    ASSERT_FALSE(whole.empty());
    // These patterns put the event at different local offsets and in blocks shorter than,
    // straddling and longer than a control period. Each must match the 512-sample render exactly.
    for (const std::vector<int>& pattern :
         std::vector<std::vector<int>>{{100}, {37, 300, 1, 44}, {999, 2, 5000}})
    {
        EXPECT_EQ(render(events, pattern), whole) << ::testing::PrintToString(pattern);
    }
    // The first sample where the output departs from the chord alone is where the event acts. If
    // periods start at multiples of 44, the nearest starts to 1000 are 968 and 1012, both inside
    // 956 to 1044.
    const std::size_t acts = FirstDifference(whole, render(chord, {kBlock}));
    EXPECT_LT(acts, static_cast<std::size_t>(kAt + kPeriod));
    EXPECT_GT(acts, static_cast<std::size_t>(kAt - kPeriod));
}

INSTANTIATE_TEST_SUITE_P(Events, ImmediateEvents,
                         ::testing::Values(ImmediateCase{"AllNotesOff", {0, 0xB0, 123, 0}},
                                           ImmediateCase{"AllSoundOff", {0, 0xB0, 120, 0}},
                                           ImmediateCase{"ProgramChange", {0, 0xC0, 3, 0}}),
                         [](const ::testing::TestParamInfo<ImmediateCase>& p)
                         { return std::string(p.param.name); });

// ---- the first note after loading ----

// Power between 8 and 16 kHz in the first 2048 samples of a note, in dB.
double HighBandLevel(const std::vector<double>& note)
{
    constexpr std::size_t kSize = 2048;
    const std::vector<double> power = spectrum::powerSpectrum(note, kSize);
    double sum = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        // Bin k covers k·44100/2048 Hz, about 21.5 Hz per bin, so bins 372 through 743 fall
        // between 8 and 16 kHz.
        const double hz = static_cast<double>(k) * kRate / kSize;
        if (hz >= 8000.0 && hz <= 16000.0)
        {
            sum += power[k];
        }
    }
    // The 1e-30 floor keeps the logarithm finite for a silent band, giving −300 dB.
    return 10.0 * std::log10(sum + 1e-30);
}

// A note played the moment the instrument is loaded is as bright as the same note a second
// later: the cutoff starts where the program puts it.
TEST(HostMisuse, FirstNoteAfterLoadingIsNoBrighterThanLater)
{
    vtest::ScopedConfigHome home;
    auto firstNote = [](int silence)
    {
        auto plugin = vtest::PluginInstance::Load(VANTREL_PLUGIN_PATH);
        if (!plugin)
        {
            return std::vector<double>{};
        }
        plugin->Start(kRate, kBlock);
        // Program 3 is selected immediately after starting. With silence 44100, one second passes
        // before the note.
        plugin->Dispatch(effSetProgram, 0, 3);
        if (silence > 0)
        {
            plugin->Render(silence, kBlock);
        }
        plugin->NoteOn(0, 60);
        return plugin->Render(4096, kBlock).left;
    };
    const std::vector<double> atOnce = firstNote(0);
    const std::vector<double> later = firstNote(static_cast<int>(kRate));
    ASSERT_FALSE(atOnce.empty() || later.empty());
    // The later note must be audible, or comparing two near-silent levels would pass trivially.
    ASSERT_GT(vtest::Peak(later), 1e-4);
    // The note played at once may differ from the later note by at most 6 dB in the high band.
    EXPECT_NEAR(HighBandLevel(atOnce), HighBandLevel(later), 6.0);
}

} // namespace
