// `vantrel-render render` transport options: a start inside the song, a stopped transport and a
// cycle, checked block by block against the host time a host would report, worked out by hand.
#include "support/HostTestSupport.h"
#include "support/StandardMidiFile.h"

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

// The song, at 480 ticks a quarter: keys 60 to 67 struck on quarters 0 to 7, each held half a
// quarter; 120 beats a minute up to quarter 4, then 80; 4/4 throughout; it ends on quarter 8.
// At 48000 Hz a quarter is 24000 samples at 120 and 36000 at 80, so quarter 4 falls on sample
// 96000 and the song ends on 96000 + 4 * 36000 = 240000.
constexpr int kTicksPerQuarter = 480;
constexpr int kRate = 48000;
constexpr int64_t kTempoChangeSample = 96000;
constexpr int64_t kSongEnd = 240000;
constexpr int64_t kTail = kRate / 2; // --tail 0.5
constexpr int kFirstKey = 60;
constexpr int kNotes = 8;

double quarterAtSample(int64_t sample)
{
    return sample < kTempoChangeSample ? double(sample) / 24000.0
                                       : 4.0 + double(sample - kTempoChangeSample) / 36000.0;
}

std::vector<uint8_t> song()
{
    std::vector<vtest::TimedMidiEvent> events{
        {0, vtest::TempoEvent(500000)},
        {0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}},
        {4 * kTicksPerQuarter, vtest::TempoEvent(750000)},
    };
    for (int i = 0; i < kNotes; ++i)
    {
        events.push_back({i * kTicksPerQuarter, {0x90, uint8_t(kFirstKey + i), 100}});
        events.push_back(
            {i * kTicksPerQuarter + kTicksPerQuarter / 2, {0x80, uint8_t(kFirstKey + i), 0}});
    }
    return vtest::StandardMidiFile(kTicksPerQuarter, events, 8 * kTicksPerQuarter);
}

// One line of the recorder's block log.
struct Block
{
    int frames = 0;
    int64_t samplePos = 0;
    double ppq = 0, tempo = 0, barStart = 0, cycleStart = 0, cycleEnd = 0;
    int numerator = 0, denominator = 0, flags = 0;
    double nanoSeconds = 0;
};

std::vector<Block> readBlocks(const std::filesystem::path& path)
{
    std::vector<Block> blocks;
    std::istringstream text(hosttest::readFile(path));
    std::string word;
    while (text >> word)
    {
        Block b;
        double samplePos = 0;
        text >> b.frames >> samplePos >> b.ppq >> b.tempo >> b.barStart >> b.cycleStart >>
            b.cycleEnd >> b.numerator >> b.denominator >> b.flags >> b.nanoSeconds;
        b.samplePos = std::llround(samplePos);
        blocks.push_back(b);
    }
    return blocks;
}

// A note event as the recorder saw it: where on the song's time line its block began, its
// offset, status and key.
struct Note
{
    int64_t at;
    int status;
    int key;
    bool operator==(const Note& o) const
    {
        return at == o.at && status == o.status && key == o.key;
    }
};

std::ostream& operator<<(std::ostream& out, const Note& n)
{
    return out << "{" << n.at << ", " << n.status << ", " << n.key << "}";
}

std::vector<Note> readNotes(const std::filesystem::path& path)
{
    std::vector<Note> notes;
    std::istringstream text(hosttest::readFile(path));
    std::string line;
    while (std::getline(text, line))
    {
        std::istringstream fields(line);
        std::string word;
        double blockStart = 0;
        int delta = 0, status = 0, key = 0;
        fields >> word >> blockStart >> delta >> status >> key;
        notes.push_back({std::llround(blockStart) + delta, status, key});
    }
    return notes;
}

// Where the rendered file holds a note-on's impulse.
std::vector<int64_t> impulses(const std::filesystem::path& path, int64_t& frames)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    frames = info.frames;
    std::vector<int64_t> at;
    for (size_t i = 0; i < samples.size(); i += size_t(info.channels))
    {
        if (samples[i] != 0.0f)
        {
            at.push_back(int64_t(i / size_t(info.channels)));
        }
    }
    return at;
}

constexpr int kPlaying = 2;     // kVstTransportPlaying
constexpr int kChanged = 1;     // kVstTransportChanged
constexpr int kCycleActive = 4; // kVstTransportCycleActive
constexpr int kCyclePosValid = 1 << 12;

struct TransportCase
{
    const char* name;
    std::vector<std::string> options;
    // Where the host time stands for a block that begins this many frames into the render.
    int64_t (*songSampleAt)(int64_t rendered);
    bool playing;
    bool cycle;
    double cycleStart, cycleEnd;
    int64_t cycleEndSample; // the jump point, when the transport meets it
    int64_t totalFrames;
    std::vector<int64_t> impulses; // frames into the render
    std::vector<Note> notes;       // as the recorder logs them
};

class Transport : public hosttest::ScratchTest
{
  protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        mMidi = mScratch / "song.mid";
        const auto bytes = song();
        std::ofstream(mMidi, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path mMidi;
};

// The loop 3.5:4.5 runs from sample 84000 to 114000 (across the tempo change), 30000 samples;
// the transport first reaches its end 114000 frames into the render.
constexpr int64_t kLoopStart = 84000;
constexpr int64_t kLoopEnd = 114000;

const TransportCase kCases[] = {
    {"from the song start",
     {},
     [](int64_t r) { return r; },
     true,
     false,
     0,
     0,
     0,
     kSongEnd + kTail,
     {0, 24000, 48000, 72000, 96000, 132000, 168000, 204000},
     {}},
    // Quarter 2.5 is sample 60000: key 62's note-off is the first event that still comes.
    {"from quarter 2.5",
     {"--start-beat", "2.5"},
     [](int64_t r) { return 60000 + r; },
     true,
     false,
     0,
     0,
     0,
     kSongEnd - 60000 + kTail,
     {12000, 36000, 72000, 108000, 144000},
     {{60000, 0x80, 62},
      {72000, 0x90, 63},
      {84000, 0x80, 63},
      {96000, 0x90, 64},
      {114000, 0x80, 64},
      {132000, 0x90, 65},
      {150000, 0x80, 65},
      {168000, 0x90, 66},
      {186000, 0x80, 66},
      {204000, 0x90, 67},
      {222000, 0x80, 67}}},
    // Quarter 5 lies after the tempo change: 96000 + 36000.
    {"from quarter 5, stopped",
     {"--start-beat", "5", "--stopped"},
     [](int64_t) { return int64_t(132000); },
     false,
     false,
     0,
     0,
     0,
     kSongEnd - 132000 + kTail,
     {0, 36000, 72000},
     {}},
    {"stopped at the start",
     {"--stopped"},
     [](int64_t) { return int64_t(0); },
     false,
     false,
     0,
     0,
     0,
     kSongEnd + kTail,
     {0, 24000, 48000, 72000, 96000, 132000, 168000, 204000},
     {}},
    // Straight on to the loop's end, then round and round. Each pass after a jump starts with
    // the note-off for key 64 (struck at 96000, its note-off at 114000 never reached) and key
    // 63's note-off at 84000, and strikes key 64 12000 frames in.
    {"looping 3.5 to 4.5",
     {"--loop", "3.5:4.5"},
     [](int64_t r) { return r < kLoopEnd ? r : kLoopStart + (r - kLoopEnd) % 30000; },
     true,
     true,
     3.5,
     4.5,
     kLoopEnd,
     kSongEnd + kTail,
     {0, 24000, 48000, 72000, 96000, 126000, 156000, 186000, 216000, 246000},
     {{0, 0x90, 60},     {12000, 0x80, 60}, {24000, 0x90, 61}, {36000, 0x80, 61}, {48000, 0x90, 62},
      {60000, 0x80, 62}, {72000, 0x90, 63}, {84000, 0x80, 63}, {96000, 0x90, 64}, {84000, 0x80, 64},
      {84000, 0x80, 63}, {96000, 0x90, 64}, {84000, 0x80, 64}, {84000, 0x80, 63}, {96000, 0x90, 64},
      {84000, 0x80, 64}, {84000, 0x80, 63}, {96000, 0x90, 64}, {84000, 0x80, 64}, {84000, 0x80, 63},
      {96000, 0x90, 64}, {84000, 0x80, 64}, {84000, 0x80, 63}, {96000, 0x90, 64}}},
    // Started after the loop's end the transport never meets it and plays on; the cycle is
    // still reported.
    {"looping behind the start",
     {"--loop", "1:2", "--start-beat", "6"},
     [](int64_t r) { return 168000 + r; },
     true,
     true,
     1,
     2,
     0,
     kSongEnd - 168000 + kTail,
     {0, 36000},
     {}},
};

TEST_F(Transport, HostTimeFollowsTheTransportBlockByBlock)
{
    for (const TransportCase& c : kCases)
    {
        for (const char* blocks : {"512", "512,1,700"})
        {
            SCOPED_TRACE(std::string(c.name) + ", blocks " + blocks);
            const auto timeLog = mScratch / "time.log";
            const auto eventLog = mScratch / "events.log";
            const auto wav = mScratch / "out.wav";
            std::vector<std::string> arguments{"render",
                                               "--plugin",
                                               VANTREL_RECORDER_PLUGIN,
                                               "--rate",
                                               std::to_string(kRate),
                                               "--tail",
                                               "0.5",
                                               "--blocks",
                                               blocks,
                                               "-o",
                                               wav.string(),
                                               mMidi.string()};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            const auto result = runRender(arguments, mScratch,
                                          {"VANTREL_RECORDER_TIME=" + timeLog.string(),
                                           "VANTREL_RECORDER_LOG=" + eventLog.string()});
            ASSERT_EQ(result.status, 0) << result.err;

            const auto log = readBlocks(timeLog);
            ASSERT_FALSE(log.empty());
            int64_t rendered = 0;
            for (size_t i = 0; i < log.size(); ++i)
            {
                const Block& b = log[i];
                SCOPED_TRACE("block at frame " + std::to_string(rendered));
                const int64_t expected = c.songSampleAt(rendered);
                ASSERT_EQ(b.samplePos, expected);
                const double quarter = quarterAtSample(expected);
                EXPECT_NEAR(b.ppq, quarter, 1e-9);
                EXPECT_EQ(b.tempo, expected < kTempoChangeSample ? 120.0 : 80.0);
                EXPECT_NEAR(b.barStart, std::floor(quarter / 4.0 + 1e-9) * 4.0, 1e-9);
                EXPECT_EQ(b.numerator, 4);
                EXPECT_EQ(b.denominator, 4);
                EXPECT_EQ((b.flags & kPlaying) != 0, c.playing);
                EXPECT_EQ((b.flags & kChanged) != 0, i == 0);
                EXPECT_EQ((b.flags & kCycleActive) != 0, c.cycle);
                EXPECT_EQ((b.flags & kCyclePosValid) != 0, c.cycle);
                if (c.cycle)
                {
                    EXPECT_EQ(b.cycleStart, c.cycleStart);
                    EXPECT_EQ(b.cycleEnd, c.cycleEnd);
                    // No block runs over the loop's end: the jump falls between two blocks.
                    if (b.samplePos < c.cycleEndSample)
                    {
                        EXPECT_LE(b.samplePos + b.frames, c.cycleEndSample);
                    }
                }
                // The host's clock runs on whatever the transport does.
                EXPECT_NEAR(b.nanoSeconds, double(rendered) / kRate * 1e9, 1.0);
                rendered += b.frames;
            }
            EXPECT_EQ(rendered, c.totalFrames);

            int64_t frames = 0;
            EXPECT_EQ(impulses(wav, frames), c.impulses);
            EXPECT_EQ(frames, c.totalFrames);
            if (!c.notes.empty())
            {
                EXPECT_EQ(readNotes(eventLog), c.notes);
            }
        }
    }
}

struct OptionFailure
{
    const char* name;
    std::vector<std::string> options;
    const char* message;
};

TEST_F(Transport, RefusesMeaninglessTransportOptions)
{
    const OptionFailure cases[] = {
        {"negative start", {"--start-beat", "-1"}, "--start-beat expects"},
        {"start not a number", {"--start-beat", "two"}, "--start-beat expects"},
        {"start after the song", {"--start-beat", "8.5"}, "lies after the end of the song"},
        {"loop without an end", {"--loop", "1"}, "--loop expects"},
        {"loop backwards", {"--loop", "2:1"}, "--loop expects"},
        {"empty loop", {"--loop", "1:1"}, "--loop expects"},
        {"loop shorter than a sample", {"--loop", "1:1.00000001"}, "shorter than one sample"},
        {"stopped loop", {"--stopped", "--loop", "1:2"}, "do not go together"},
    };
    const std::string out = (mScratch / "out.wav").string();
    for (const OptionFailure& failure : cases)
    {
        SCOPED_TRACE(failure.name);
        std::vector<std::string> arguments{"render", "--plugin", VANTREL_RECORDER_PLUGIN,
                                           "-o",     out,        mMidi.string()};
        arguments.insert(arguments.end(), failure.options.begin(), failure.options.end());
        const auto result = runRender(arguments, mScratch);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(failure.message), std::string::npos) << result.err;
        EXPECT_EQ(scratchFiles(), std::vector<std::string>{"song.mid"});
    }
}

} // namespace
