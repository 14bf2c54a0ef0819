// `vantrel-render render`: where events land under a tempo map, what host time the plug-in
// sees, and that a failed render leaves nothing behind.
#include "support/HostTestSupport.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using hosttest::runRender;

// The test song, at 480 ticks per quarter: 120 beats a minute from the start, 80 from tick
// 960 (the start of the third beat... of bar 1's second half), 4/4 until tick 1920, then 3/4.
constexpr int kTicksPerQuarter = 480;
// Samples a second. The hand-worked sample numbers in kNotes and expectedTimeAt hold only at this
// rate.
constexpr int kRate = 48000;

// A note-on of the test song, with the sample where the render must place it.
struct NoteOn
{
    int tick;
    int key;
    int velocity;
    int64_t sample; // worked out by hand below
};

// At 120 beats a minute a quarter lasts 0.5 s = 24000 samples, one tick 50 samples; from tick
// 960 (= 2 quarters = 48000 samples) at 80 beats a minute a quarter lasts 0.75 s = 36000
// samples, one tick 75 samples.
const NoteOn kNotes[] = {
    {0, 60, 127, 0},
    {240, 64, 100, 240 * 50},                  // 12000
    {959, 65, 90, 959 * 50},                   // 47950, the last tick before the change
    {1000, 67, 80, 48000 + (1000 - 960) * 75}, // 51000
    {3360, 72, 64, 48000 + (3360 - 960) * 75}, // 228000, in the 3/4 part
};

// Writes a MIDI variable-length number: 7 bits a byte, most significant group first, with 0x80 set
// on every byte but the last. For example, 200 gives 0x81 0x48.
void putVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[5];
    int count = 0;
    // do/while, so a value of 0 still gives the single byte 0x00.
    do
    {
        bytes[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 0)
    {
        --count;
        // Five bytes hold 35 bits, enough for any 32-bit value.
        out.push_back(static_cast<uint8_t>(bytes[count] | (count > 0 ? 0x80 : 0)));
    }
}

// Writes the low bytes of value, most significant first. For example, 480 in two bytes gives 0x01
// 0xE0.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
    {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A format-0 Standard MIDI File with the song above (note-offs 120 ticks after each note-on).
std::vector<uint8_t> testSong()
{
    struct Timed
    {
        int tick;
        std::vector<uint8_t> bytes;
    };
    std::vector<Timed> events{
        {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},   // 500000 us a quarter
        {0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}},        // 4/4
        {960, {0xFF, 0x51, 0x03, 0x0B, 0x71, 0xB0}}, // 750000 us a quarter
        {1920, {0xFF, 0x58, 0x04, 3, 2, 24, 8}},     // 3/4
    };
    for (const NoteOn& note : kNotes)
    {
        events.push_back({note.tick, {0x90, uint8_t(note.key), uint8_t(note.velocity)}});
        // Each note-off falls 120 ticks after its note-on, so the last one is at tick 3360 + 120 =
        // 3480.
        events.push_back({note.tick + 120, {0x80, uint8_t(note.key), 0}});
    }
    // A stable sort keeps the tempo and time signature at tick 0 ahead of the note-on at the same
    // tick.
    std::stable_sort(events.begin(), events.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    int lastTick = 0;
    for (const Timed& event : events)
    {
        // Deltas are taken from the previous event's tick. After sorting they are never negative.
        putVariableLength(track, uint32_t(event.tick - lastTick));
        track.insert(track.end(), event.bytes.begin(), event.bytes.end());
        lastTick = event.tick;
    }
    // End of track, at no delay after the last note-off.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file{'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2); // format 0
    putBigEndian(file, 1, 2); // one track
    // The header's division field, in ticks per quarter.
    putBigEndian(file, kTicksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Host time expected at a sample, from the tempo map above.
struct ExpectedTime
{
    double ppq;
    double tempo;
    double barStart;
    int numerator;
};

// Gives the time info for the start of a block. Logged events are checked against their block's
// start, not their own sample.
ExpectedTime expectedTimeAt(int64_t sample)
{
    ExpectedTime time{};
    // Sample 48000 is tick 960, where the tempo changes.
    if (sample < 48000)
    {
        time.ppq = double(sample) / 24000.0;
        time.tempo = 120.0;
    }
    else
    {
        // For example, sample 51000 gives 2 + 3000 / 36000 ≈ 2.0833 quarters.
        time.ppq = 2.0 + double(sample - 48000) / 36000.0;
        time.tempo = 80.0;
    }
    // 4/4 bars of 4 quarters up to quarter 4 (tick 1920), then 3/4 bars of 3 quarters.
    if (time.ppq < 4.0)
    {
        time.barStart = std::floor(time.ppq / 4.0) * 4.0;
        time.numerator = 4;
    }
    else
    {
        // 3/4 bars start at quarter 4. For example, sample 228000 gives ppq 7, so barStart is 4 +
        // 1 × 3 = 7.
        time.barStart = 4.0 + std::floor((time.ppq - 4.0) / 3.0) * 3.0;
        time.numerator = 3;
    }
    return time;
}

// Fields in the order they appear on a log line. blockStart is the block's first sample, and delta
// is the event's offset within that block.
struct LoggedEvent
{
    int64_t blockStart;
    int delta;
    int status, key, velocity;
    double ppq, tempo, barStart;
    int numerator, denominator, flags;
    std::string precision;
};

std::vector<LoggedEvent> readLog(const std::filesystem::path& path)
{
    std::vector<LoggedEvent> events;
    std::istringstream text(hosttest::readFile(path));
    std::string word;
    // Each line's first word is read and dropped. Reading stops when no further word can be read.
    while (text >> word)
    {
        LoggedEvent e{};
        // The sample position is logged as a number that may be fractional, so it is rounded to
        // whole samples. The level is read only to consume it.
        double samplePos = 0, level = 0;
        text >> samplePos >> e.delta >> e.status >> e.key >> e.velocity >> e.ppq >> e.tempo >>
            e.barStart >> e.numerator >> e.denominator >> e.flags >> e.precision >> level;
        e.blockStart = std::llround(samplePos);
        events.push_back(e);
    }
    return events;
}

std::vector<float> readChannel0(const std::filesystem::path& path, SF_INFO& info)
{
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // An unreadable file records a test failure and returns an empty channel, so the caller's
    // checks fail instead of crashing.
    if (file == nullptr)
    {
        ADD_FAILURE() << "cannot open " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> channel0;
    // Frames are interleaved, so channel 0 is every channels-th sample, starting at 0.
    for (size_t i = 0; i < frames.size(); i += size_t(info.channels))
    {
        channel0.push_back(frames[i]);
    }
    return channel0;
}

class RenderCommand : public hosttest::ScratchTest
{
  protected:
    // Each test renders the same tempo-mapped song.
    void SetUp() override
    {
        ScratchTest::SetUp();
        mMidi = mScratch / "song.mid";
        writeBytes(mMidi, testSong());
    }
    std::filesystem::path mMidi;
};

struct BlockCase
{
    const char* name;
    std::vector<std::string> options;
    // The sample precision the recorder must log: "double" unless --float is given.
    const char* precision;
};

TEST_F(RenderCommand, PlacesEveryEventOnItsSampleUnderTheTempoMap)
{
    // One-sample blocks put every event at delta 0. The cycled pattern and 333,4096 make events
    // fall across block edges at uneven places.
    const BlockCase cases[] = {
        {"fixed 512", {"--block", "512"}, "double"},
        {"fixed 1", {"--block", "1"}, "double"},
        {"cycled pattern", {"--blocks", "64,1,512,7,1000"}, "double"},
        {"single precision", {"--blocks=333,4096", "--float"}, "float"},
    };
    for (const BlockCase& blockCase : cases)
    {
        SCOPED_TRACE(blockCase.name);
        const auto log = mScratch / "events.log";
        const auto wav = mScratch / "out.wav";
        std::vector<std::string> arguments{"render",
                                           "--plugin",
                                           VANTREL_RECORDER_PLUGIN,
                                           "--rate",
                                           std::to_string(kRate),
                                           "--tail",
                                           "0.5",
                                           "-o",
                                           wav.string(),
                                           mMidi.string()};
        arguments.insert(arguments.end(), blockCase.options.begin(), blockCase.options.end());
        const auto result =
            runRender(arguments, mScratch, {"VANTREL_RECORDER_LOG=" + log.string()});
        ASSERT_EQ(result.status, 0) << result.err;

        const auto events = readLog(log);
        // One note-on and one note-off per note.
        ASSERT_EQ(events.size(), 2 * std::size(kNotes));
        size_t noteIndex = 0;
        for (const LoggedEvent& event : events)
        {
            EXPECT_EQ(event.precision, blockCase.precision);
            // The time is worked out for the event's block start, since the plug-in sees time info
            // per block.
            const ExpectedTime time = expectedTimeAt(event.blockStart);
            EXPECT_NEAR(event.ppq, time.ppq, 1e-9) << "block at " << event.blockStart;
            EXPECT_DOUBLE_EQ(event.tempo, time.tempo);
            EXPECT_NEAR(event.barStart, time.barStart, 1e-9) << "block at " << event.blockStart;
            EXPECT_EQ(event.numerator, time.numerator);
            EXPECT_EQ(event.denominator, 4);
            EXPECT_NE(event.flags & 2, 0) << "transport playing";
            if (event.status == 0x90)
            {
                ASSERT_LT(noteIndex, std::size(kNotes));
                const NoteOn& note = kNotes[noteIndex++];
                EXPECT_EQ(event.key, note.key);
                // Block start plus delta must land on the hand-worked sample, including sample
                // 47950, the last before the tempo change.
                EXPECT_EQ(event.blockStart + event.delta, note.sample) << "key " << note.key;
            }
        }
        EXPECT_EQ(noteIndex, std::size(kNotes));

        // The file holds an impulse of velocity/127 exactly at each note-on, and runs through
        // the sample of the song's last event (the note-off at tick 3480) plus the tail.
        SF_INFO info{};
        const auto channel = readChannel0(wav, info);
        EXPECT_EQ(info.samplerate, kRate);
        EXPECT_EQ(info.channels, 2);
        // The last note-off is at sample 48000 + 2520 × 75 = 237000. The +1 includes that sample,
        // and kRate / 2 is the 0.5 s tail.
        EXPECT_EQ(info.frames, 48000 + (3480 - 960) * 75 + 1 + kRate / 2);
        std::vector<int64_t> impulses;
        for (size_t i = 0; i < channel.size(); ++i)
        {
            // Any non-zero sample counts as an impulse, so no other output may be non-zero.
            if (channel[i] != 0.0f)
            {
                impulses.push_back(int64_t(i));
            }
        }
        ASSERT_EQ(impulses.size(), std::size(kNotes));
        for (size_t i = 0; i < impulses.size(); ++i)
        {
            EXPECT_EQ(impulses[i], kNotes[i].sample);
            // For example, velocity 127 gives 1.0, and velocity 64 gives about 0.504.
            EXPECT_FLOAT_EQ(channel[size_t(impulses[i])], float(kNotes[i].velocity) / 127.0f);
        }
        // Removed so the next case reads only its own log and output.
        std::filesystem::remove(wav);
        std::filesystem::remove(log);
    }
}

TEST_F(RenderCommand, AppliesParameterChoicesByNameAndByDisplayText)
{
    const auto log = mScratch / "events.log";
    const auto wav = mScratch / "out.wav";
    // The parameter is given by name, by index 0, in lower case, and with spaces around the value.
    // Each must set the Level to 0.25.
    for (const char* choice : {"Level=0.25", "0=0.25", "level=0.25", "Level= 0.25 "})
    {
        SCOPED_TRACE(choice);
        const auto result = runRender({"render", "--plugin", VANTREL_RECORDER_PLUGIN, "--set",
                                       choice, "-o", wav.string(), mMidi.string()},
                                      mScratch, {"VANTREL_RECORDER_LOG=" + log.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(hosttest::readFile(log).find(" 0.250\n"), std::string::npos);
    }
}

struct FailureCase
{
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

TEST_F(RenderCommand, FailsClearlyAndLeavesNoOutputBehind)
{
    const auto broken = mScratch / "broken.mid";
    auto bytes = testSong();
    bytes.resize(30); // the header and the start of a track whose length runs past the end
    writeBytes(broken, bytes);
    const auto text = mScratch / "text.mid";
    std::ofstream(text) << "this is not MIDI\n";
    const std::string out = (mScratch / "out.wav").string();
    const std::string recorder = VANTREL_RECORDER_PLUGIN;

    // Runtime failures exit with 1; the two bad-argument cases exit with 2.
    const FailureCase cases[] = {
        {"missing MIDI file",
         {"--plugin", recorder, "-o", out, (mScratch / "absent.mid").string()},
         1,
         "no such file"},
        {"damaged MIDI file",
         {"--plugin", recorder, "-o", out, broken.string()},
         1,
         "cannot read MIDI file"},
        {"not a MIDI file",
         {"--plugin", recorder, "-o", out, text.string()},
         1,
         "not a Standard MIDI File"},
        {"unwritable output",
         {"--plugin", recorder, "-o", (mScratch / "no-such-folder" / "out.wav").string(),
          mMidi.string()},
         1,
         "cannot write"},
        {"output is a folder",
         {"--plugin", recorder, "-o", mScratch.string(), mMidi.string()},
         1,
         "cannot write"},
        {"plug-in that creates nothing",
         {"--plugin", VANTREL_NULL_ENTRY_PLUGIN, "-o", out, mMidi.string()},
         1,
         "entry point returned nothing"},
        {"not a plug-in",
         {"--plugin", VANTREL_NOT_A_PLUGIN, "-o", out, mMidi.string()},
         1,
         "neither VSTPluginMain nor main"},
        {"unknown parameter",
         {"--plugin", recorder, "--set", "Cutoff=0.5", "-o", out, mMidi.string()},
         1,
         "no parameter named 'Cutoff'"},
        {"value outside 0..1",
         {"--plugin", recorder, "--set", "Level=1.5", "-o", out, mMidi.string()},
         1,
         "outside the normalised range"},
        {"no such program",
         {"--plugin", recorder, "--program", "3", "-o", out, mMidi.string()},
         1,
         "program 3 does not exist"},
        {"bad block pattern",
         {"--plugin", recorder, "--blocks", "64,,1", "-o", out, mMidi.string()},
         2,
         "--blocks expects"},
        {"no output named", {"--plugin", recorder, mMidi.string()}, 2, "no output file"},
    };
    for (const FailureCase& failure : cases)
    {
        SCOPED_TRACE(failure.name);
        std::vector<std::string> arguments{"render"};
        arguments.insert(arguments.end(), failure.arguments.begin(), failure.arguments.end());
        const auto result = runRender(arguments, mScratch);
        EXPECT_EQ(result.status, failure.status);
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        // After any failure the scratch folder holds only the three inputs, with no output or
        // partial file.
        EXPECT_EQ(scratchFiles(), (std::vector<std::string>{"broken.mid", "song.mid", "text.mid"}));
    }
}

TEST_F(RenderCommand, ReplacesAnExistingOutputOnlyWhenTheRenderSucceeds)
{
    const auto wav = mScratch / "out.wav";
    std::ofstream(wav) << "previous take";
    // A plug-in whose entry point returns nothing fails before any audio is made.
    const auto failed = runRender(
        {"render", "--plugin", VANTREL_NULL_ENTRY_PLUGIN, "-o", wav.string(), mMidi.string()},
        mScratch);
    EXPECT_EQ(failed.status, 1);
    // The failed run left the earlier file exactly as it was.
    EXPECT_EQ(hosttest::readFile(wav), "previous take");

    const auto succeeded = runRender({"render", "--plugin", VANTREL_RECORDER_PLUGIN, "--format",
                                      "pcm16", "-o", wav.string(), mMidi.string()},
                                     mScratch);
    ASSERT_EQ(succeeded.status, 0) << succeeded.err;
    SF_INFO info{};
    // Read only for the format in info. The samples are not checked here.
    readChannel0(wav, info);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Only the output and the song remain, so nothing else is left beside the replaced file.
    EXPECT_EQ(scratchFiles(), (std::vector<std::string>{"out.wav", "song.mid"}));
}

} // namespace
