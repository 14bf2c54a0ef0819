// Our own MIDI file reader and WAV writer (the Windows build's) against the libraries the Linux
// build uses: libsmf must read the same events at the same ticks, libsndfile must read back
// what we wrote.
#include "hostkit/MidiFile.h"
#include "hostkit/WavWriter.h"
#include "support/HostTestSupport.h"
#include "support/SmfReader.h"

#include <sndfile.h>

#include <cmath>
#include <limits>

namespace
{

using vantrel::host::Song;

// Builds a Standard MIDI File byte by byte; each track is given as raw event bytes (delta
// times included), so running status and odd events can be written exactly as wanted.
class SmfBuilder
{
  public:
    // Holds the header fields. Tracks are kept and later written in the order they were added.
    SmfBuilder(int format, int ticksPerQuarter) : mFormat(format), mDivision(ticksPerQuarter) {}

    // The bytes are appended exactly as given, with no end-of-track added, so tests can build
    // damaged tracks.
    void track(std::vector<uint8_t> events) { mTracks.push_back(std::move(events)); }

    // Serialises the file. First comes MThd with header length 6, then the format, track count and
    // division as big-endian 16-bit values. Then each track follows as MTrk, its 32-bit big-endian
    // length and its bytes. The track count comes from the tracks added, and the SMF layout
    // plainly follows the MIDI file standard.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
        put16(out, mFormat);
        put16(out, int(mTracks.size()));
        put16(out, mDivision);
        for (const auto& events : mTracks)
        {
            out.insert(out.end(), {'M', 'T', 'r', 'k'});
            const auto size = uint32_t(events.size());
            // The length is written most significant byte first: a 12-byte track gets the length
            // bytes 00 00 00 0C.
            for (int shift = 24; shift >= 0; shift -= 8)
            {
                out.push_back(uint8_t(size >> shift));
            }
            out.insert(out.end(), events.begin(), events.end());
        }
        return out;
    }

  private:
    // Writes the low 16 bits big-endian; a division of 480 gives 0x01 0xE0.
    static void put16(std::vector<uint8_t>& out, int value)
    {
        out.push_back(uint8_t(value >> 8));
        out.push_back(uint8_t(value));
    }
    int mFormat;
    int mDivision;
    std::vector<std::vector<uint8_t>> mTracks;
};

// Writes the bytes as they are, replacing any file already at the path; the edge cases reuse one
// path.
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a program from PATH with an argument vector; its exit status.
int runProgram(std::vector<std::string> arguments)
{
    // argv points into the by-value arguments vector, so its pointers stay valid until this
    // function returns. The trailing nullptr ends the list, as posix_spawnp requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp searches PATH for argv[0] and passes on this process's environment. A failed
    // spawn returns -1.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A normal exit returns its status; any other end, such as a signal, also maps to -1, so
    // callers compare the result with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compares the two readers' Songs field by field, including the count of skipped events. Only each
// event's first three bytes are compared, so shorter events must be padded the same way by both
// readers.
void expectSameSong(const Song& ours, const Song& theirs)
{
    EXPECT_EQ(ours.ticksPerQuarter, theirs.ticksPerQuarter);
    EXPECT_EQ(ours.lengthTicks, theirs.lengthTicks);
    EXPECT_EQ(ours.skippedEvents, theirs.skippedEvents);
    ASSERT_EQ(ours.events.size(), theirs.events.size());
    for (size_t i = 0; i < ours.events.size(); ++i)
    {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(ours.events[i].tick, theirs.events[i].tick);
        EXPECT_EQ(std::vector<uint8_t>(ours.events[i].bytes, ours.events[i].bytes + 3),
                  std::vector<uint8_t>(theirs.events[i].bytes, theirs.events[i].bytes + 3));
    }
    ASSERT_EQ(ours.tempos.size(), theirs.tempos.size());
    for (size_t i = 0; i < ours.tempos.size(); ++i)
    {
        EXPECT_EQ(ours.tempos[i].tick, theirs.tempos[i].tick);
        EXPECT_EQ(ours.tempos[i].microsecondsPerQuarter, theirs.tempos[i].microsecondsPerQuarter);
    }
    ASSERT_EQ(ours.meters.size(), theirs.meters.size());
    for (size_t i = 0; i < ours.meters.size(); ++i)
    {
        EXPECT_EQ(ours.meters[i].tick, theirs.meters[i].tick);
        EXPECT_EQ(ours.meters[i].numerator, theirs.meters[i].numerator);
        EXPECT_EQ(ours.meters[i].denominator, theirs.meters[i].denominator);
    }
}

using OwnMidiFile = hosttest::ScratchTest;

// Generates the demo file with the project's Python script into the scratch folder, which requires
// python3 on PATH. A non-zero exit fails the test before either reader runs.
TEST_F(OwnMidiFile, ReadsTheDemoPieceAsLibsmfDoes)
{
    const auto midi = mScratch / "demo.mid";
    ASSERT_EQ(runProgram({"python3", VANTREL_SOURCE_DIR "/tools/make_demo_midi.py", midi.string()}),
              0);
    Song ours, theirs;
    std::string error;
    ASSERT_TRUE(vantrel::host::readMidiFile(midi.string(), ours, error)) << error;
    ASSERT_TRUE(vantrel::host::readMidiFileWithSmf(midi.string(), theirs, error)) << error;
    expectSameSong(ours, theirs);
    // Four tracks of the demo: conductor, chords, bass, melody; three tempo changes.
    EXPECT_EQ(ours.tempos.size(), 3u);
    // A lower bound only, not an exact event count.
    EXPECT_GT(ours.events.size(), 200u);
}

// One named entry of the edge-case table. The builder is copied into it, so each entry keeps its
// own tracks.
struct EdgeFile
{
    const char* name;
    SmfBuilder file;
};

TEST_F(OwnMidiFile, ReadsHandMadeEdgeFilesAsLibsmfDoes)
{
    // Delta time 0, then the zero-length end-of-track meta event. It is appended to each edge
    // track so the track is well formed.
    const std::vector<uint8_t> endOfTrack{0x00, 0xFF, 0x2F, 0x00};
    // Takes the events by value and returns them with the end marker appended.
    auto withEnd = [&](std::vector<uint8_t> events)
    {
        events.insert(events.end(), endOfTrack.begin(), endOfTrack.end());
        return events;
    };

    // Format 0 at 96 ticks per quarter. The expected ticks at the end of the test are running sums
    // of this track's delta times.
    SmfBuilder runningStatus(0, 96);
    // Note-ons and their velocity-0 offs under one status byte, a program change (one data
    // byte) under its own, then running status again after it.
    runningStatus.track(
        withEnd({0x00, 0x90, 60, 100,  0x10, 64, 90, 0x10, 60, 0,   0x00, 64,   0,    0x05, 0xC0,
                 7,    0x05, 9,  0x20, 0xB0, 1,  64, 0x01, 7,  100, 0x81, 0x00, 0xE0, 0x00, 0x40}));

    SmfBuilder twoTracks(1, 480);
    // Conductor: tempo 120 then 90 at tick 480, meter 3/8 there too, a sysex and a text.
    twoTracks.track(withEnd({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04,
                             4,    2,    24,   8,    0x83, 0x60, 0xF0, 0x03, 0x7E, 0x09, 0xF7,
                             0x00, 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2A, 0x00, 0xFF, 0x58, 0x04,
                             3,    3,    24,   8,    0x00, 0xFF, 0x01, 0x02, 'h',  'i'}));
    // Notes, two of them on the tick of the tempo change (they must follow the conductor's).
    twoTracks.track(withEnd({0x00, 0x91, 48, 80, 0x83, 0x60, 0x81, 48, 0, 0x00, 0x91, 50, 80, 0x83,
                             0x60, 0x81, 50, 0}));

    SmfBuilder tiesAcrossTracks(1, 120);
    // Three tracks that differ only in key, so their note-ons and note-offs fall on the same
    // ticks. The two readers must therefore agree on how equal ticks from different tracks are
    // ordered.
    for (int track = 0; track < 3; ++track)
    {
        const auto key = uint8_t(60 + track);
        tiesAcrossTracks.track(withEnd({0x00, 0x90, key, 100, 0x78, 0x80, key, 0}));
    }

    const EdgeFile files[] = {{"running status", runningStatus},
                              {"two tracks with tempo changes", twoTracks},
                              {"equal ticks in three tracks", tiesAcrossTracks}};
    // Both readers read the same file from disk; the file is overwritten for each case.
    for (const EdgeFile& edge : files)
    {
        SCOPED_TRACE(edge.name);
        const auto midi = mScratch / "edge.mid";
        writeBytes(midi, edge.file.bytes());
        Song ours, theirs;
        std::string error;
        ASSERT_TRUE(vantrel::host::readMidiFile(midi.string(), ours, error)) << error;
        ASSERT_TRUE(vantrel::host::readMidiFileWithSmf(midi.string(), theirs, error)) << error;
        expectSameSong(ours, theirs);
    }

    // What the running-status file must hold, independent of either reader.
    Song song;
    std::string error;
    writeBytes(mScratch / "running.mid", runningStatus.bytes());
    ASSERT_TRUE(vantrel::host::readMidiFile((mScratch / "running.mid").string(), song, error));
    // Each event holds its status and data bytes, padded to three with 0, at the absolute tick.
    // Events read under running status carry the status byte they inherited, as at tick 16, which
    // keeps 0x90.
    const std::vector<std::pair<int64_t, std::vector<uint8_t>>> expected{
        {0, {0x90, 60, 100}}, {16, {0x90, 64, 90}}, {32, {0x90, 60, 0}},
        {32, {0x90, 64, 0}},  {37, {0xC0, 7, 0}},   {42, {0xC0, 9, 0}},
        {74, {0xB0, 1, 64}},  {75, {0xB0, 7, 100}}, {203, {0xE0, 0, 64}}};
    ASSERT_EQ(song.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(song.events[i].tick, expected[i].first) << i;
        EXPECT_EQ(std::vector<uint8_t>(song.events[i].bytes, song.events[i].bytes + 3),
                  expected[i].second)
            << i;
    }
}

TEST_F(OwnMidiFile, RefusesDamagedFilesWithAReason)
{
    // A minimal valid format-0 file: one note-on, its note-off 0x60 ticks later and the end of
    // track. Most damaged cases are cut or patched copies of it.
    SmfBuilder good(0, 96);
    good.track({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    const std::vector<uint8_t> whole = good.bytes();

    struct Damage
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Keeps only the first size bytes. cut(11) stops inside the 14-byte header, and dropping the
    // last 3 bytes leaves the track's declared length longer than what remains.
    auto cut = [&](size_t size)
    { return std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)); };
    // Copies the good file and overwrites one byte. Offset 11 is the low byte of the track count,
    // and offset 13 is the low byte of the division, so patching it to 0 turns 96 into 0.
    auto patched = [&](size_t offset, uint8_t value)
    {
        auto bytes = whole;
        bytes[offset] = value;
        return bytes;
    };
    SmfBuilder noEnd(0, 96);
    noEnd.track({0x00, 0x90, 60, 100});
    SmfBuilder metaPastEnd(0, 96);
    metaPastEnd.track({0x00, 0xFF, 0x01, 0x40, 'x', 0x00, 0xFF, 0x2F, 0x00});
    SmfBuilder dataFirst(0, 96);
    dataFirst.track({0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00});
    SmfBuilder longNumber(0, 96);
    // Four delta bytes with the continuation bit set, then a fifth, so the delta time takes five
    // bytes.
    longNumber.track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00});
    SmfBuilder formatTwo(2, 96);
    formatTwo.track({0x00, 0xFF, 0x2F, 0x00});
    SmfBuilder smpte(0, 0xE728); // -25 frames a second, 40 ticks a frame
    smpte.track({0x00, 0xFF, 0x2F, 0x00});

    const Damage cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"cut inside the header", cut(11), "header is damaged"},
        {"track longer than the file", cut(whole.size() - 3), "runs past the end of the file"},
        {"fewer tracks than declared", patched(11, 2), "declares 2 tracks but holds 1"},
        {"no end of track", noEnd.bytes(), "no end-of-track event"},
        {"meta event past its track", metaPastEnd.bytes(), "runs past the end of its track"},
        {"data byte without a status", dataFirst.bytes(), "a data byte where a status byte"},
        {"five-byte time", longNumber.bytes(), "longer than four bytes"},
        {"format 2", formatTwo.bytes(), "format 2"},
        {"SMPTE time", smpte.bytes(), "SMPTE frames"},
        {"zero division", patched(13, 0), "zero ticks per quarter"},
    };
    // Each buffer is parsed from memory, not from a file. It must be refused, and the message only
    // has to contain the expected phrase.
    for (const Damage& damage : cases)
    {
        SCOPED_TRACE(damage.name);
        Song song;
        std::string problem;
        EXPECT_FALSE(vantrel::host::parseStandardMidiFile(damage.bytes.data(), damage.bytes.size(),
                                                          song, problem));
        EXPECT_NE(problem.find(damage.reason), std::string::npos) << problem;
    }
}

// ---- WAV writer ----

struct WavCase
{
    // Our writer's format, the libsndfile subtype for the same encoding, and the tolerance used in
    // the final comparison.
    vantrel::host::SampleFormat format;
    int sndfileSubtype;
    double step; // the quantisation step of the format (0 for float64: exact)
};

constexpr double kTwoPi = 6.283185307179586;

// Reads a whole file as interleaved doubles through libsndfile and fills info with what it
// reports. An unopenable file records a failure and returns an empty vector, which the later size
// assertions then reject.
std::vector<double> readInterleaved(const std::filesystem::path& path, SF_INFO& info)
{
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        ADD_FAILURE() << "libsndfile cannot open " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    // frames times channels values, laid out frame by frame.
    std::vector<double> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

using WavWriterTest = hosttest::ScratchTest;

TEST_F(WavWriterTest, WritesWhatLibsndfileWritesForTheSameSamples)
{
    using vantrel::host::SampleFormat;
    const WavCase cases[] = {
        {SampleFormat::Pcm16, SF_FORMAT_PCM_16, 1.0 / 32768.0},
        {SampleFormat::Pcm24, SF_FORMAT_PCM_24, 1.0 / 8388608.0},
        {SampleFormat::Float32, SF_FORMAT_FLOAT, 0.0},
        {SampleFormat::Float64, SF_FORMAT_DOUBLE, 0.0},
    };
    constexpr int32_t kRate = 44100;
    // With 1001 frames, 24-bit mono gives 3003 data bytes and three channels give 9009, both odd,
    // while stereo gives an even 6006.
    for (const int32_t channels : {1, 2, 3})
    {
        // An odd frame count, so 24-bit mono data needs the chunk's pad byte; a sine of 440 Hz,
        // and a few overs past full scale that integer formats must clip.
        constexpr int32_t kFrames = 1001;
        const std::vector<double> silence(static_cast<size_t>(kFrames), 0.0);
        std::vector<std::vector<double>> signal(static_cast<size_t>(channels), silence);
        for (int32_t c = 0; c < channels; ++c)
        {
            for (int32_t i = 0; i < kFrames; ++i)
            {
                // Each channel carries the same 440 Hz sine at 0.8, 0.4 and about 0.27 of full
                // scale, so mixed-up channels would show in the comparison.
                signal[size_t(c)][size_t(i)] = 0.8 / (c + 1) * std::sin(kTwoPi * 440.0 * i / kRate);
            }
            // Frames 10 to 13 hold +1.5 and -1.5 past full scale, then exactly +1.0 and -1.0.
            signal[size_t(c)][10] = 1.5;
            signal[size_t(c)][11] = -1.5;
            signal[size_t(c)][12] = 1.0;
            signal[size_t(c)][13] = -1.0;
        }
        for (const WavCase& wavCase : cases)
        {
            SCOPED_TRACE("channels " + std::to_string(channels) + ", subtype " +
                         std::to_string(wavCase.sndfileSubtype));
            const auto path = mScratch / "out.wav";
            std::string error;
            {
                vantrel::host::WavWriter writer;
                ASSERT_TRUE(writer.open(path.string(), channels, kRate, wavCase.format, error))
                    << error;
                // Written in two blocks of different lengths.
                std::vector<const double*> first;
                for (auto& channel : signal)
                {
                    first.push_back(channel.data());
                }
                // The writer takes one pointer per channel. Writing the first 600 frames and then
                // the rest from offset 600 exercises appending across calls.
                ASSERT_TRUE(writer.write(first.data(), 600, error)) << error;
                std::vector<const double*> rest;
                for (auto& channel : signal)
                {
                    rest.push_back(channel.data() + 600);
                }
                ASSERT_TRUE(writer.write(rest.data(), kFrames - 600, error)) << error;
                ASSERT_TRUE(writer.commit(error)) << error;
            }
            // After commit, only out.wav may remain in the scratch folder, with no temporary file
            // beside it.
            EXPECT_EQ(scratchFiles(), std::vector<std::string>{"out.wav"});

            SF_INFO info{};
            const std::vector<double> ours = readInterleaved(path, info);
            EXPECT_EQ(info.format, SF_FORMAT_WAV | wavCase.sndfileSubtype);
            EXPECT_EQ(info.channels, channels);
            EXPECT_EQ(info.samplerate, kRate);
            ASSERT_EQ(info.frames, kFrames);

            // libsndfile writing the same samples (clipping, as the Linux render does) must
            // give the same values, so a PCM render is the same on every platform; and each
            // value is the sample within one quantisation step.
            const auto reference = mScratch / "reference.wav";
            std::vector<double> interleaved;
            for (int32_t i = 0; i < kFrames; ++i)
            {
                for (int32_t c = 0; c < channels; ++c)
                {
                    interleaved.push_back(signal[size_t(c)][size_t(i)]);
                }
            }
            SF_INFO referenceInfo{};
            referenceInfo.samplerate = kRate;
            referenceInfo.channels = channels;
            referenceInfo.format = SF_FORMAT_WAV | wavCase.sndfileSubtype;
            SNDFILE* file = sf_open(reference.c_str(), SFM_WRITE, &referenceInfo);
            ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
            // Clipping is turned on, so libsndfile clips out-of-range values when it converts them
            // to integer samples.
            sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
            sf_writef_double(file, interleaved.data(), kFrames);
            sf_close(file);
            const std::vector<double> theirs = readInterleaved(reference, referenceInfo);
            ASSERT_EQ(ours.size(), theirs.size());
            for (size_t i = 0; i < ours.size(); ++i)
            {
                // Our file must decode to exactly the same values as libsndfile's own file, for
                // every sample.
                ASSERT_EQ(ours[i], theirs[i]) << "sample " << i;
                double expected = interleaved[i];
                if (wavCase.step > 0.0)
                {
                    // For integer formats the largest value is one step below 1.0. In 16 bit, for
                    // example, both +1.5 and +1.0 expect 32767/32768, while -1.5 expects -1.0.
                    expected = std::clamp(expected, -1.0, 1.0 - wavCase.step);
                }
                else if (wavCase.format == SampleFormat::Float32)
                {
                    // Float32 stores the sample rounded to float. With step 0, ASSERT_NEAR then
                    // demands exact equality with that rounding, while Float64 keeps the double
                    // unchanged.
                    expected = double(float(expected));
                }
                ASSERT_NEAR(ours[i], expected, wavCase.step) << "sample " << i;
            }
            // Both files are removed, so the next case's scratchFiles check sees only its own
            // output.
            std::filesystem::remove(reference);
            std::filesystem::remove(path);
        }
    }
}

TEST_F(WavWriterTest, LeavesNothingBehindUnlessCommittedAndReplacesOnlyOnCommit)
{
    const auto path = mScratch / "take.wav";
    // An existing file at the target path, whose content must survive an uncommitted write.
    std::ofstream(path) << "previous take";
    std::string error;
    const double zeros[4] = {};
    const double* channels[1] = {zeros};
    {
        vantrel::host::WavWriter writer;
        ASSERT_TRUE(
            writer.open(path.string(), 1, 48000, vantrel::host::SampleFormat::Pcm16, error));
        ASSERT_TRUE(writer.write(channels, 4, error));
        // destroyed without commit
    }
    // Destroying the writer without commit kept the old content and left no temporary file beside
    // it.
    EXPECT_EQ(hosttest::readFile(path), "previous take");
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{"take.wav"});

    vantrel::host::WavWriter writer;
    ASSERT_TRUE(writer.open(path.string(), 1, 48000, vantrel::host::SampleFormat::Pcm16, error));
    ASSERT_TRUE(writer.write(channels, 4, error));
    ASSERT_TRUE(writer.commit(error)) << error;
    // Commit replaced the old text with a plain WAV file of exactly 52 bytes, so the writer adds
    // no extra chunks.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 8u); // header and four 16-bit samples
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{"take.wav"});

    // Reusing the writer, opening a path that is a folder fails, and the reason says so.
    EXPECT_FALSE(
        writer.open(mScratch.string(), 1, 48000, vantrel::host::SampleFormat::Pcm16, error));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
    // Opening a path inside a missing folder also fails, with a cannot-write reason.
    EXPECT_FALSE(writer.open((mScratch / "absent" / "x.wav").string(), 1, 48000,
                             vantrel::host::SampleFormat::Pcm16, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

} // namespace
