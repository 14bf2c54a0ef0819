// What a careless or hostile host may hand the LV2 build: damaged state, a missing urid:map,
// absurd rates, control values out of range or not numbers, malformed atoms, floods. Each is
// refused or clamped, never a crash, and what is refused leaves the instrument as it was: the
// instance plays on exactly as a twin that never saw the bad input.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Lv2Script.h"

namespace
{
using lv2test::Lv2TestHost;
using lv2test::Script;

// The state keys are built from the plug-in's URI; the chunk key finds the saved chunk in a fresh
// instance's properties, and both keys address the damaged properties handed back to
// restoreProperties.
const std::string kChunkKey = std::string(VANTREL_LV2_URI) + "#chunk";
const std::string kProgramKey = std::string(VANTREL_LV2_URI) + "#program";

// A failed instantiate is only recorded with EXPECT, and the host is returned either way; callers
// stop with ASSERT_TRUE when the pointer itself is empty.
std::unique_ptr<Lv2TestHost> startLv2()
{
    auto host = Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    EXPECT_TRUE(host && host->instantiate());
    return host;
}

// Program 5 with the cutoff moved and a note held: an instrument with something to lose.
void prepare(Lv2TestHost& host)
{
    // A program change (0xC0, 5) at frame 0 selects program 5, a note-on for 62 at velocity 110
    // starts at frame 100, and the cutoff moves to 0.5 at frame 1024, halfway through the 2048
    // frames.
    Script script;
    script.frames = 2048;
    script.midi = {{0, {0xC0, 5}}, {100, {0x90, 62, 110}}};
    script.params = {{1024, kCutoff, 0.5f}};
    lv2test::renderLv2(host, script);
}

// Note 69 sounds from frame 0 to 6000, and at 6000 both it and the 62 held since prepare are
// released, so the 8192 frames end on the release tail.
Script listen()
{
    Script script;
    script.frames = 8192;
    script.midi = {{0, {0x90, 69, 100}}, {6000, {0x80, 69, 0}}, {6000, {0x80, 62, 0}}};
    return script;
}

// The twin's level above 1e-3 keeps silence matched against silence from passing. The samples must
// be exactly equal, so any difference in state between the two instances fails here.
void expectSameSound(Lv2TestHost& tried, Lv2TestHost& twin)
{
    const lv2test::StereoFloat a = lv2test::renderLv2(tried, listen());
    const lv2test::StereoFloat b = lv2test::renderLv2(twin, listen());
    ASSERT_GT(lv2test::rms(b.left), 1e-3);
    for (float sample : a.left)
    {
        ASSERT_TRUE(std::isfinite(sample));
    }
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// The int is copied in native byte order, as an Int atom body is read in place; on a little-endian
// machine 64 becomes 40 00 00 00.
std::vector<uint8_t> bytesOf(int32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

TEST(Lv2BadInput, DamagedStateIsRefusedAndTheInstrumentStaysAsItWas)
{
    vtest::ScopedConfigHome home;
    auto source = startLv2();
    ASSERT_TRUE(source);
    // The chunk comes from a fresh instance, and its size above 1000 bytes gives the cuts at 8
    // bytes and at half a real body to lose.
    const auto saved = source->saveProperties();
    ASSERT_EQ(saved.count(kChunkKey), 1u);
    const std::vector<uint8_t> chunk = saved.at(kChunkKey).value;
    ASSERT_GT(chunk.size(), 1000u);

    struct Damage
    {
        const char* name;
        std::map<std::string, Lv2TestHost::Property> properties;
    };
    auto withChunk = [&](std::vector<uint8_t> bytes, const char* type = LV2_ATOM__Chunk) {
        return std::map<std::string, Lv2TestHost::Property>{{kChunkKey, {type, std::move(bytes)}}};
    };
    // The first 8 bytes stay intact, so the header still reads right; from byte 8 on, every third
    // byte becomes 0xFF (8, 11, 14, ...), damaging the body only.
    std::vector<uint8_t> garbage = chunk;
    for (size_t i = 8; i < garbage.size(); i += 3)
    {
        garbage[i] = 0xFF;
    }
    std::vector<uint8_t> otherHeader = chunk;
    std::memcpy(otherHeader.data(), "xxxx", 4);
    // Each damage is a property map restored on its own. The program cases give 64 and -1 as Int
    // atoms, a Float atom whose bytes hold the int 3, and an Int whose body is 2 bytes instead of
    // 4.
    const std::vector<Damage> damages = {
        {"cut after the header", withChunk({chunk.begin(), chunk.begin() + 8})},
        {"cut in the middle", withChunk({chunk.begin(), chunk.begin() + chunk.size() / 2})},
        {"last byte missing", withChunk({chunk.begin(), chunk.end() - 1})},
        {"bytes overwritten", withChunk(garbage)},
        {"empty", withChunk({})},
        {"not a chunk", withChunk(chunk, LV2_ATOM__String)},
        {"program out of range", {{kProgramKey, {LV2_ATOM__Int, bytesOf(64)}}}},
        {"negative program", {{kProgramKey, {LV2_ATOM__Int, bytesOf(-1)}}}},
        {"program of another type", {{kProgramKey, {LV2_ATOM__Float, bytesOf(3)}}}},
        {"program cut short", {{kProgramKey, {LV2_ATOM__Int, {3, 0}}}}},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        auto tried = startLv2();
        ASSERT_TRUE(tried);
        prepare(*tried);
        const auto before = tried->saveProperties();
        // A nonzero status from restoreProperties is the refusal each damage must produce.
        EXPECT_NE(tried->restoreProperties(damage.properties), 0);
        // Every program, the current one and its live values: as they were. (A chunk the
        // framework reads and then refuses hands every value to the sound again, which
        // restarts the cutoff's glide from where it is; so the comparison is of the state.)
        const auto after = tried->saveProperties();
        // The state is compared key by key on the saved bytes, and the render afterwards only
        // checks that the instance still sounds.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [key, property] : before)
        {
            ASSERT_EQ(after.count(key), 1u) << key;
            EXPECT_EQ(after.at(key).value, property.value) << key;
        }
        const lv2test::StereoFloat out = lv2test::renderLv2(*tried, listen());
        EXPECT_GT(lv2test::rms(out.left), 1e-3);
    }
}

TEST(Lv2BadInput, HostsWithoutUridMapOrWithAbsurdRatesAreRefused)
{
    vtest::ScopedConfigHome home;
    // One host is instantiated over and over, so each refused instantiate must leave it able to
    // try again; the last one, with bare options, must succeed on the same host.
    auto host = Lv2TestHost::load(VANTREL_LV2_BUNDLE, VANTREL_LV2_URI);
    ASSERT_TRUE(host);
    lv2test::HostFeatures noMap;
    noMap.uridMap = false;
    EXPECT_FALSE(host->instantiate(noMap));
    // Zero, negative, NaN, infinite and 1e9 rates must each be refused.
    for (double rate : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e9})
    {
        lv2test::HostFeatures features;
        features.sampleRate = rate;
        EXPECT_FALSE(host->instantiate(features)) << rate;
    }
    // Nothing in the options but the rate: the plug-in picks its own buffers.
    lv2test::HostFeatures bare;
    // Only the rate is given: both block lengths are zero and unbounded, so the plug-in must
    // choose its own buffer sizes.
    bare.sampleRate = 8000.0;
    bare.maxBlockLength = 0;
    bare.nominalBlockLength = 0;
    bare.boundedBlockLength = false;
    ASSERT_TRUE(host->instantiate(bare));
    host->noteOn(0, 60);
    const lv2test::StereoFloat out = host->render(20000, {5000});
    EXPECT_GT(lv2test::rms(out.left), 1e-3);
}

// A control value out of range acts as the nearest end; one that is no number is refused.
TEST(Lv2BadInput, ControlValuesAreClampedOrRefused)
{
    vtest::ScopedConfigHome home;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // When meant is NaN the twin is left untouched, so the given value must change nothing. kTop
    // stands for the parameter's maximum, read from the table.
    struct Case
    {
        int param;
        float given;
        float meant; // NaN: the parameter keeps its value; kTop: its maximum
    };
    constexpr float kTop = 1e30f;
    // The waveform given 99 must sound as its maximum and given 1.6 as 2.0, so it rounds to the
    // nearest step. FM mod given 0.7 must sound as 1.0. Infinity counts as no number and is
    // refused rather than clamped.
    const Case cases[] = {{kCutoff, 5.0f, 1.0f},   {kCutoff, -3.0f, 0.0f}, {kWaveform, 99.0f, kTop},
                          {kWaveform, 1.6f, 2.0f}, {kCutoff, nan, nan},    {kCutoff, inf, nan},
                          {kPeak, -inf, nan},      {kFmMod, 0.7f, 1.0f}};
    const lv2test::TablePlug table;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << c.param << " given " << c.given);
        auto tried = startLv2();
        auto twin = startLv2();
        ASSERT_TRUE(tried && twin);
        prepare(*tried);
        prepare(*twin);
        tried->setControl(tried->parameterPort(c.param), c.given);
        if (!std::isnan(c.meant))
        {
            const float meant =
                c.meant == kTop ? static_cast<float>(table.GetParam(c.param)->Max()) : c.meant;
            twin->setControl(twin->parameterPort(c.param), meant);
        }
        expectSameSound(*tried, *twin);
    }
}

// Raw event input, built byte by byte.
class SequenceBuilder
{
  public:
    // The sequence header is written first: the atom size (patched in bytes()), the atom type, the
    // body's time unit and a pad word. A type of 0 means an atom Sequence, and the unit defaults
    // to 0.
    explicit SequenceBuilder(Lv2TestHost& host, uint32_t type = 0, uint32_t unit = 0) : mHost(host)
    {
        put32(0); // size, set at the end
        put32(type ? type : host.urid(LV2_ATOM__Sequence));
        put32(unit);
        put32(0);
    }
    // Each event is a 64-bit frame, then its atom size and type, then the body, padded to 8 bytes;
    // a 3-byte body takes 16+3 = 19 bytes, padded to 24. declaredSize lets a case claim a size the
    // body does not have.
    SequenceBuilder& event(int64_t frame, uint32_t type, const std::vector<uint8_t>& body,
                           uint32_t declaredSize = 0)
    {
        put64(frame);
        put32(declaredSize ? declaredSize : static_cast<uint32_t>(body.size()));
        put32(type);
        mBytes.insert(mBytes.end(), body.begin(), body.end());
        while (mBytes.size() % 8)
        {
            mBytes.push_back(0);
        }
        return *this;
    }
    SequenceBuilder& midi(int64_t frame, const std::vector<uint8_t>& bytes)
    {
        return event(frame, mHost.urid(LV2_MIDI__MidiEvent), bytes);
    }
    // The atom size leaves out the 8-byte size and type words. A header and one 3-byte MIDI event
    // make 16+24 = 40 bytes, so the size is 32.
    std::vector<uint8_t> bytes()
    {
        const auto size = static_cast<uint32_t>(mBytes.size() - 8);
        std::memcpy(mBytes.data(), &size, 4);
        return mBytes;
    }

  private:
    // Values are written in native byte order, the order the plug-in reads them in place.
    void put32(uint32_t v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        mBytes.insert(mBytes.end(), p, p + 4);
    }
    void put64(int64_t v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        mBytes.insert(mBytes.end(), p, p + 8);
    }
    Lv2TestHost& mHost;
    std::vector<uint8_t> mBytes;
};

TEST(Lv2BadInput, MalformedAtomsAreRefusedOrTakenAtTheNearestSenseAsAHostMeantThem)
{
    vtest::ScopedConfigHome home;
    struct Case
    {
        const char* name;
        // The bad input, and what a twin given well-formed events hears instead.
        std::vector<uint8_t> (*bad)(Lv2TestHost&);
        void (*meant)(Lv2TestHost&);
    };
    // nothing is the twin's part for input that must be ignored entirely.
    auto nothing = [](Lv2TestHost&) {};
    const std::vector<Case> cases = {
        {"an atom of a type nobody asked for",
         [](Lv2TestHost& h) {
             return SequenceBuilder(h).event(10, h.urid(LV2_ATOM__String), {'h', 'i', 0}).bytes();
         },
         nothing},
        {"a MIDI event without data",
         [](Lv2TestHost& h) { return SequenceBuilder(h).midi(10, {}).midi(20, {0x90}).bytes(); },
         nothing},
        {"a note-on cut short",
         [](Lv2TestHost& h) {
             return SequenceBuilder(h).midi(10, {0x90, 60}).bytes();
         },
         nothing},
        {"running status (no status byte)",
         [](Lv2TestHost& h) {
             return SequenceBuilder(h).midi(10, {60, 100, 0}).bytes();
         },
         nothing},
        {"system exclusive",
         [](Lv2TestHost& h) {
             return SequenceBuilder(h).midi(10, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).bytes();
         },
         nothing},
        {"data bytes with the top bit set",
         [](Lv2TestHost& h) {
             // With their top bits masked, 0xBC becomes 0x3C = 60 and 0xE4 becomes 0x64 = 100, so
             // the twin hears note 60 at velocity 100.
             return SequenceBuilder(h).midi(10, {0x90, 0xBC, 0xE4}).bytes();
         },
         [](Lv2TestHost& h) { h.noteOn(10, 60, 100); }},
        {"a frame beyond the run",
         [](Lv2TestHost& h) {
             // Frame 100000 in a 512-frame run must be taken as the last frame, 511.
             return SequenceBuilder(h).midi(100000, {0x90, 60, 100}).bytes();
         },
         [](Lv2TestHost& h) { h.noteOn(511, 60, 100); }},
        {"frames going back in time",
         [](Lv2TestHost& h) {
             // The event at 100 comes after the one at 300, so it must sound at 300, not earlier.
             return SequenceBuilder(h)
                 .midi(300, {0x90, 60, 100})
                 .midi(100, {0x90, 67, 100})
                 .bytes();
         },
         [](Lv2TestHost& h)
         {
             h.noteOn(300, 60, 100);
             h.noteOn(300, 67, 100);
         }},
        {"an event running past the sequence",
         [](Lv2TestHost& h)
         {
             // The second event declares 4000 bytes, far past the sequence's end, so only that
             // event is dropped and the note at 50 is kept.
             return SequenceBuilder(h)
                 .midi(50, {0x90, 60, 100})
                 .event(60, h.urid(LV2_MIDI__MidiEvent), {0x90, 67, 100}, 4000)
                 .bytes();
         },
         [](Lv2TestHost& h) { h.noteOn(50, 60, 100); }},
        {"a sequence timed in beats",
         [](Lv2TestHost& h) {
             return SequenceBuilder(h, 0, h.urid(LV2_ATOM__beatTime))
                 .midi(0, {0x90, 60, 100})
                 .bytes();
         },
         nothing},
        {"no sequence at all",
         [](Lv2TestHost& h) {
             return SequenceBuilder(h, h.urid(LV2_ATOM__Chunk)).midi(0, {0x90, 60, 100}).bytes();
         },
         nothing},
        {"an object of an unknown kind",
         [](Lv2TestHost& h)
         {
             // The object body is an id of 0, then the unknown type's URID at offset 4.
             std::vector<uint8_t> body(8, 0);
             const uint32_t otype = h.urid("urn:nobody:knows");
             std::memcpy(body.data() + 4, &otype, 4);
             return SequenceBuilder(h).event(0, h.urid(LV2_ATOM__Object), body).bytes();
         },
         nothing},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto tried = startLv2();
        auto twin = startLv2();
        ASSERT_TRUE(tried && twin);
        prepare(*tried);
        prepare(*twin);
        // Both instances run one 512-frame block, so the twin's events fall in the same block as
        // the bad input; the buffers are scratch, and the comparison is of what follows.
        std::vector<float> left(512), right(512);
        tried->rawSequence(c.bad(*tried));
        tried->run(512, left.data(), right.data());
        c.meant(*twin);
        twin->run(512, left.data(), right.data());
        expectSameSound(*tried, *twin);
    }
}

// Transport values that mean nothing are passed over, input samples that are no numbers count
// as silence, a flood of notes beyond the queue's room is cut, and the instance plays on.
TEST(Lv2BadInput, NonsenseTransportAndFloodsPlayOn)
{
    vtest::ScopedConfigHome home;
    auto host = startLv2();
    ASSERT_TRUE(host);
    lv2test::Transport nonsense;
    nonsense.bpm = std::nan("");
    nonsense.bar = -5;
    nonsense.barBeat = -1.0;
    nonsense.beatUnit = 0;
    nonsense.beatsPerBar = 0;
    host->transport(0, nonsense);
    // The 600 note-ons fall on frames 0 to 511, notes 20 to 119 and velocities 1 to 127; the +1
    // keeps every velocity above 0, which MIDI reads as a note-off.
    for (int i = 0; i < 600; ++i)
    {
        host->noteOn(i % 512, 20 + i % 100, 1 + i % 127);
    }
    // The host's audio fully into the effect path, and some of it broken.
    host->setControl(host->parameterPort(kResMix), 1.0f);
    std::vector<float> input(20000, 0.5f);
    // Every seventh input sample is broken: even indexes become NaN and odd ones infinity, e.g. 0
    // is NaN, 7 infinity, 14 NaN.
    for (size_t i = 0; i < input.size(); i += 7)
    {
        input[i] = i % 2 ? std::numeric_limits<float>::infinity() : std::nanf("");
    }
    const lv2test::StereoFloat out = host->render(20000, {512}, &input, &input);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        // Every output sample on both sides must be finite, and the level must show the instance
        // still sounds.
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    }
    EXPECT_GT(lv2test::rms(out.left), 1e-3);
}
} // namespace
