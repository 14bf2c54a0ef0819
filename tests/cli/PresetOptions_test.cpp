// Programs and banks in vantrel-render: .fxp/.fxb files (written here by a writer of the
// test's own) reaching the plug-in, --program by name, and the programs and render-programs
// commands on our instrument.
#include "support/HostTestSupport.h"

#include <png.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <regex>

namespace
{

using hosttest::runRender;

// Appends the value most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04;
// every integer field of these file layouts goes through here.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        out.push_back(uint8_t(value >> shift));
    }
}

// Copies exactly four characters and no terminator, so the code passed in must hold at least four.
void putCode(std::vector<uint8_t>& out, const char* code)
{
    out.insert(out.end(), code, code + 4);
}

void putFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    // Copying the float's bits into an integer lets them be written big-endian like any other
    // field; the value is not converted.
    std::memcpy(&bits, &value, sizeof(bits));
    put32(out, bits);
}

void putName(std::vector<uint8_t>& out, const std::string& name)
{
    // The name field is 28 bytes; at most 27 characters are copied, so a longer name is cut and at
    // least one zero byte always ends the field.
    std::vector<uint8_t> field(28, 0);
    std::copy(name.begin(), name.begin() + long(std::min<size_t>(name.size(), 27)), field.begin());
    out.insert(out.end(), field.begin(), field.end());
}

// The VST 2.4 file layouts, big-endian: "CcnK", size, kind, format version, id, version, count.
std::vector<uint8_t> header(const char* kind, int32_t format, const char* id, int32_t count)
{
    std::vector<uint8_t> out;
    putCode(out, "CcnK");
    put32(out, 0); // the size field, patched by finish()
    putCode(out, kind);
    put32(out, uint32_t(format));
    putCode(out, id);
    // The plug-in's own version, written as 1 in every file made here.
    put32(out, 1);
    // For the chunk kinds this is 1. For a parameter program it is the number of floats, and for a
    // parameter bank the number of programs the bank claims.
    put32(out, uint32_t(count));
    return out;
}

std::vector<uint8_t> finish(std::vector<uint8_t> out)
{
    // The size field counts the bytes after "CcnK" and the size field itself, hence the 8 left
    // out. A program chunk file holding 5000 bytes of chunk is 5060 bytes long, so its size field
    // reads 5052.
    const auto size = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
    {
        // Writes the size big-endian into bytes 4 to 7, over the zeros that header() left there;
        // the buffer must already hold at least 8 bytes.
        out[size_t(4 + i)] = uint8_t(size >> (24 - 8 * i));
    }
    return out;
}

std::vector<uint8_t> programChunkFile(const char* id, const std::vector<uint8_t>& chunk)
{
    auto out = header("FPCh", 1, id, 1);
    putName(out, "Chunky");
    // The 28-byte header, the 28-byte name and this 4-byte length put the chunk at offset 60, the
    // figure the byte-for-byte test subtracts.
    put32(out, uint32_t(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return finish(out);
}

std::vector<uint8_t> bankChunkFile(const char* id, const std::vector<uint8_t>& chunk,
                                   int32_t claimedSize = -1)
{
    auto out = header("FBCh", 2, id, 1);
    put32(out, 0); // current program
    // The current program and these 124 zero bytes follow the 28-byte header, and the 4-byte
    // length comes next, so a bank's chunk starts at offset 160.
    out.resize(out.size() + 124, 0);
    // A negative claimedSize writes the true length; any other value lets a test write a length
    // that disagrees with the bytes, such as 65 over 64.
    put32(out, uint32_t(claimedSize < 0 ? int32_t(chunk.size()) : claimedSize));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return finish(out);
}

std::vector<uint8_t> parameterProgram(const char* id, const std::vector<float>& values)
{
    // Each float is one parameter, so the file is 56 + 4 × values.size() bytes.
    auto out = header("FxCk", 1, id, int32_t(values.size()));
    putName(out, "Listed");
    for (const float value : values)
    {
        putFloat(out, value);
    }
    return finish(out);
}

std::vector<uint8_t> parameterBank(const char* id, const std::vector<std::vector<float>>& programs,
                                   int32_t claimedPrograms = -1)
{
    // With claimedPrograms left at -1 the count is the true number of programs; otherwise it can
    // overstate them, as the refusal test does with 1000 over one.
    auto out =
        header("FxBk", 2, id, claimedPrograms < 0 ? int32_t(programs.size()) : claimedPrograms);
    put32(out, 0);
    out.resize(out.size() + 124, 0);
    for (const auto& values : programs)
    {
        // Each program in the bank is a full parameter program record with its own "CcnK" header
        // and size, built with the same id.
        const auto program = parameterProgram(id, values);
        out.insert(out.end(), program.begin(), program.end());
    }
    return finish(out);
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode, so no byte of the file is changed on the way to disk.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One note of a second at 120 beats a minute, 480 ticks a quarter, format 0.
std::vector<uint8_t> oneNoteSong()
{
    std::vector<uint8_t> track{0x00, 0x90, 60,   100,  0x87, 0x40, 0x80,
                               60,   0,    0x00, 0xFF, 0x2F, 0x00};
    // The track length goes only into the last byte of its field, so the track must stay under 256
    // bytes.
    std::vector<uint8_t> file{'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                              1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::vector<uint8_t> pseudoRandomBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes)
    {
        // Starting from a fixed seed, every run gets the same bytes, so a failure can be repeated.
        state = state * 1664525u + 1013904223u; // a linear congruential step
        // The top byte is kept because the low bits of a linear congruential generator repeat
        // after short periods.
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

class ProgramFiles : public hosttest::ScratchTest
{
  protected:
    // Each test gets its own one-note MIDI file. It also gets an environment that keeps our
    // instrument's settings inside the scratch folder, so nothing outside it is read or changed.
    void SetUp() override
    {
        ScratchTest::SetUp();
        mMidi = mScratch / "song.mid";
        writeBytes(mMidi, oneNoteSong());
        // Our instrument keeps its settings inside the scratch folder.
        mEnvironment = {"HOME=" + (mScratch / "home").string(),
                        "XDG_CONFIG_HOME=" + (mScratch / "config").string()};
    }

    // Renders the MIDI file through the recorder plug-in with no tail into out.wav, and logs each
    // event it receives to events.log. mEnvironment is not passed here, because it only matters
    // for our instrument.
    hosttest::RunResult renderRecorder(const std::vector<std::string>& options,
                                       std::vector<std::string> environment = {})
    {
        std::vector<std::string> arguments{
            "render", "--plugin", VANTREL_RECORDER_PLUGIN,        "--tail",
            "0",      "-o",       (mScratch / "out.wav").string()};
        // The caller's options go before the MIDI path, so the MIDI file stays the last argument.
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(mMidi.string());
        // environment is taken by value, so adding the log variable leaves the caller's list
        // untouched.
        environment.push_back("VANTREL_RECORDER_LOG=" + (mScratch / "events.log").string());
        return runRender(arguments, mScratch, environment);
    }

    std::filesystem::path mMidi;
    // HOME and XDG_CONFIG_HOME for the runs of our instrument.
    std::vector<std::string> mEnvironment;
};

TEST_F(ProgramFiles, ChunkFilesReachThePluginByteForByte)
{
    // Pseudo-random content, so any dropped, reordered or repeated byte changes what the plug-in
    // receives.
    const auto chunk = pseudoRandomBytes(5000);
    const auto received = mScratch / "received.bin";
    struct ChunkCase
    {
        const char* option;
        std::vector<uint8_t> file;
        const char* index; // what effSetChunk's index says: 1 program, 0 bank
    };
    // The empty bank chunk checks that a zero-length chunk still arrives, as the index line alone.
    const ChunkCase cases[] = {{"--fxp", programChunkFile("Recd", chunk), "1\n"},
                               {"--fxb", bankChunkFile("Recd", chunk), "0\n"},
                               {"--fxb", bankChunkFile("Recd", {}), "0\n"}};
    for (const ChunkCase& chunkCase : cases)
    {
        SCOPED_TRACE(std::string(chunkCase.option) + " of " +
                     std::to_string(chunkCase.file.size()) + " bytes");
        const auto file = mScratch / "state.fx";
        writeBytes(file, chunkCase.file);
        const auto result = renderRecorder({chunkCase.option, file.string()},
                                           {"VANTREL_RECORDER_CHUNK=" + received.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string got = hosttest::readFile(received);
        // option[4] is 'p' for "--fxp" and 'b' for "--fxb", choosing the 60- or 160-byte header.
        // For example, 5060 − 60 gives 5000, and the empty bank gives 160 − 160 = 0.
        const size_t chunkSize = chunkCase.file.size() - (chunkCase.option[4] == 'p' ? 60 : 160);
        // The received file should hold the index line first, then the chunk exactly.
        const std::string expected =
            chunkCase.index + std::string(chunk.begin(), chunk.begin() + long(chunkSize));
        // Comparing sizes first reports a length mismatch as two numbers, without dumping the
        // binary contents.
        ASSERT_EQ(got.size(), expected.size());
        // A plain boolean check keeps gtest from printing thousands of binary bytes on failure.
        EXPECT_TRUE(got == expected) << "the chunk the plug-in received differs";
        // Removed so that the next case cannot pass on the bytes this one received.
        std::filesystem::remove(received);
    }
}

TEST_F(ProgramFiles, ParameterListFilesSetTheParameters)
{
    const struct
    {
        const char* option;
        std::vector<uint8_t> file;
        // The Level value as the log ends a line, with three decimals.
        const char* level;
    } cases[] = {{"--fxp", parameterProgram("Recd", {0.25f}), " 0.250\n"},
                 {"--fxb", parameterBank("Recd", {{0.75f}}), " 0.750\n"}};
    for (const auto& parameterCase : cases)
    {
        SCOPED_TRACE(parameterCase.option);
        const auto file = mScratch / "state.fx";
        writeBytes(file, parameterCase.file);
        const auto result = renderRecorder({parameterCase.option, file.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        // The recorder logs its Level parameter with every event it receives.
        EXPECT_NE(hosttest::readFile(mScratch / "events.log").find(parameterCase.level),
                  std::string::npos);
    }
}

TEST_F(ProgramFiles, RefusesFilesThatAreNotForThePluginOrAreDamaged)
{
    // 64 bytes of chunk, the figure quoted in the "chunk longer than the file" message.
    const auto chunk = pseudoRandomBytes(64);
    // Takes the bytes by value and keeps only the first size of them. Cutting a program chunk file
    // to 40 bytes leaves it inside its 60-byte header.
    auto cut = [](std::vector<uint8_t> bytes, size_t size)
    {
        bytes.resize(size);
        return bytes;
    };
    const struct
    {
        const char* name;
        const char* option;
        std::vector<uint8_t> file;
        bool chunks; // the recorder takes chunks
        const char* message;
    } cases[] = {
        {"bank for another plug-in", "--fxb", bankChunkFile("Xtra", chunk), true,
         "is for the plug-in with unique id 'Xtra', not for this one ('Recd')"},
        {"parameter bank for another plug-in", "--fxb", parameterBank("Xtra", {{0.5f}}), false,
         "unique id 'Xtra'"},
        {"chunk longer than the file", "--fxb", bankChunkFile("Recd", chunk, 65), true,
         "its chunk claims 65 bytes, but the file holds 64"},
        {"header cut short", "--fxp", cut(programChunkFile("Recd", chunk), 40), true,
         "ends inside its header"},
        {"not a program file", "--fxp", std::vector<uint8_t>(100, 'x'), true,
         "not a VST program or bank file"},
        {"bank given as a program", "--fxp", bankChunkFile("Recd", chunk), true,
         "is a bank file, not a program file (use --fxb)"},
        {"more programs claimed than held", "--fxb", parameterBank("Recd", {{0.5f}}, 1000), false,
         "claims 1000 programs, more than the file holds"},
        {"parameter count of another plug-in", "--fxp", parameterProgram("Recd", {0.5f, 0.5f}),
         false, "holds 2 parameters a program; the plug-in has 1"},
        {"more programs than the plug-in has", "--fxb", parameterBank("Recd", {{0.1f}, {0.2f}}),
         false, "holds 2 programs; the plug-in has 1"},
        {"chunk for a plug-in without chunks", "--fxp", programChunkFile("Recd", chunk), false,
         "the plug-in does not take its state as chunks"},
    };
    for (const auto& refusal : cases)
    {
        SCOPED_TRACE(refusal.name);
        const auto file = mScratch / "state.fx";
        writeBytes(file, refusal.file);
        std::vector<std::string> environment;
        // The chunk path is set only for cases where the recorder takes chunks. Checking
        // afterwards that received.bin does not exist shows the refused file never reached the
        // plug-in.
        if (refusal.chunks)
        {
            environment.push_back("VANTREL_RECORDER_CHUNK=" + (mScratch / "received.bin").string());
        }
        const auto result = renderRecorder({refusal.option, file.string()}, environment);
        // These refusals exit with 1. The usage errors checked elsewhere exit with 2.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
        // A refused state file stops the render before any output is written.
        EXPECT_FALSE(std::filesystem::exists(mScratch / "out.wav"));
        EXPECT_FALSE(std::filesystem::exists(mScratch / "received.bin"));
    }
    // A missing file is checked once, outside the table, since there are no bytes to write for it.
    const auto missing = renderRecorder({"--fxb", (mScratch / "absent.fxb").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
}

TEST_F(ProgramFiles, SelectsAProgramOfOurInstrumentByName)
{
    // Renders the one-note song through our instrument with the given --program and returns the
    // WAV bytes, so two renders can be compared whole.
    auto render = [&](const std::string& program, const std::string& name)
    {
        const auto wav = mScratch / name;
        const auto result =
            runRender({"render", "--plugin", VANTREL_PLUGIN_PATH, "--program", program, "--tail",
                       "0.2", "-o", wav.string(), mMidi.string()},
                      mScratch, mEnvironment);
        EXPECT_EQ(result.status, 0) << result.err;
        return hosttest::readFile(wav);
    };
    const std::string byNumber = render("9", "number.wav");
    const std::string byName = render("KEY: Zosh", "name.wav");
    const std::string first = render("0", "first.wav");
    ASSERT_FALSE(byNumber.empty());
    // Equal output shows that the name resolved to the same program as number 9.
    EXPECT_EQ(byName, byNumber);
    // A different result for program 0 shows that --program changes the sound at all.
    EXPECT_NE(first, byNumber);

    // Name lookup is case-sensitive: the right name in lower case is refused.
    const auto unknown =
        runRender({"render", "--plugin", VANTREL_PLUGIN_PATH, "--program", "key: zosh", "-o",
                   (mScratch / "x.wav").string(), mMidi.string()},
                  mScratch, mEnvironment);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no program named 'key: zosh'"), std::string::npos) << unknown.err;

    const auto listing = runRender({"programs", VANTREL_PLUGIN_PATH}, mScratch, mEnvironment);
    ASSERT_EQ(listing.status, 0) << listing.err;
    // The listing has one line per program, 64 in all, each written as index, tab, name.
    EXPECT_EQ(std::count(listing.out.begin(), listing.out.end(), '\n'), 64);
    EXPECT_NE(listing.out.find("\n9\tKEY: Zosh\n"), std::string::npos) << listing.out;
    // "63\tInit\n" is 8 characters, so finding it exactly 8 from the end proves it is the last
    // line.
    EXPECT_EQ(listing.out.rfind("63\tInit\n"), listing.out.size() - 8);
}

// A name holding a line end, a tab, a terminal escape, a backslash or bytes that are not UTF-8
// keeps its one line in the listing, each such character written as an escape.
TEST_F(ProgramFiles, ProgramListingEscapesWhatWouldBreakItsLinesOrReachTheTerminal)
{
    const auto bank = mScratch / "bank.fxb";
    // Saving our instrument's bank gives a real file whose name bytes can be edited in place.
    ASSERT_EQ(runRender({"programs", VANTREL_PLUGIN_PATH, "--save-fxb", bank.string()}, mScratch,
                        mEnvironment)
                  .status,
              0);
    std::string bytes = hosttest::readFile(bank);
    const std::string original = "KEY: Zosh";
    // Both are 9 bytes, so replacing one with the other keeps every offset and size field in the
    // bank valid. The 9 bytes are a line end, an escape, a backslash and 0xC0, which is not valid
    // UTF-8 on its own.
    const std::string hostile = std::string("a\nb\x1B[2J\\\xC0", 9); // as long as the original
    // Replaces the first place the name appears in the bank bytes.
    const size_t at = bytes.find(original);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, original.size(), hostile);
    std::ofstream(bank, std::ios::binary) << bytes;
    const auto listing = runRender({"programs", VANTREL_PLUGIN_PATH, "--fxb", bank.string()},
                                   mScratch, mEnvironment);
    ASSERT_EQ(listing.status, 0) << listing.err;
    // Still 64 lines: the embedded line end did not split program 9's line.
    EXPECT_EQ(std::count(listing.out.begin(), listing.out.end(), '\n'), 64) << listing.out;
    EXPECT_EQ(listing.out.find('\x1B'), std::string::npos);
    // A line end becomes \n, the escape and the lone byte become lower-case \x escapes, and the
    // backslash is doubled.
    EXPECT_NE(listing.out.find("\n9\ta\\nb\\x1b[2J\\\\\\xc0\n"), std::string::npos) << listing.out;
}

TEST_F(ProgramFiles, RendersEveryProgramOfOurBankIntoAFolder)
{
    const auto folder = mScratch / "programs";
    // A low rate and a short tail keep 64 renders quick.
    const auto result = runRender({"render-programs", VANTREL_PLUGIN_PATH, "--out", folder.string(),
                                   "--rate", "22050", "--tail", "0.5"},
                                  mScratch, mEnvironment);
    ASSERT_EQ(result.status, 0) << result.err;

    std::vector<std::string> names;
    // Only the .wav files count, so index.html and the pictures are left out.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (entry.path().extension() == ".wav")
        {
            names.push_back(entry.path().filename().string());
        }
    }
    // directory_iterator gives no order, so the names are sorted. The two-digit prefix makes the
    // order alphabetical and numerical at once.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 64u);
    EXPECT_EQ(names[5], "05-PAD-S-H-Pad.wav");
    EXPECT_EQ(names[63], "63-Init.wav");
    // A name may hold only a two-digit number, a dash, then letters, digits, '_' or '-'. Any other
    // character of a program name must not reach the file name.
    const std::regex safe("[0-9][0-9]-[A-Za-z0-9_-]+\\.wav");
    // Every program sounds in its phrase; those that listen to the wheel hear it moved.
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_match(name, safe));
        SF_INFO info{};
        SNDFILE* file = sf_open((folder / name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.samplerate, 22050);
        EXPECT_EQ(info.channels, 2);
        // Sized for two channels, the count checked just above.
        std::vector<float> samples(size_t(info.frames) * 2);
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        float peak = 0.0f;
        for (const float sample : samples)
        {
            // The assertion stops at the first NaN or infinity instead of reporting every sample.
            ASSERT_TRUE(std::isfinite(sample));
            peak = std::max(peak, std::fabs(sample));
        }
        EXPECT_GT(peak, 1e-3f); // -60 dB full scale
    }

    // The overview: one row per program, in order, each with its level and a picture that
    // decodes to the spectrogram's size; names are escaped ("S&H").
    const std::string page = hosttest::readFile(folder / "index.html");
    // The groups are: index, WAV link, program name, lower-case categories, two level columns and
    // the picture's path.
    const std::regex row("<tr><td>([0-9]+)</td><td><a href=\"([^\"]+)\">([^<]*)</a></td><td>"
                         "([a-z, ]+)</td><td class=\"level\">(-?[0-9.]+)</td><td "
                         "class=\"level\">(-?[0-9.]+)</td><td><img src=\"([^\"]+)\"");
    int rows = 0;
    for (auto match = std::sregex_iterator(page.begin(), page.end(), row);
         match != std::sregex_iterator(); ++match, ++rows)
    {
        SCOPED_TRACE((*match)[3].str());
        // The index must count up from 0, one row at a time, so rows are in program order with
        // none missing.
        EXPECT_EQ(std::stoi((*match)[1].str()), rows);
        // Each link must be the WAV file in the same place in the sorted list.
        EXPECT_EQ((*match)[2].str(), names[size_t(rows)]);
        // The first level must be strictly below 0; the second, the peak, may reach 0 but not
        // exceed it.
        EXPECT_LT(std::stod((*match)[5].str()), 0.0);
        EXPECT_LE(std::stod((*match)[6].str()), 0.0) << "peak above full scale";
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // Reading only the PNG header gives the width and height without decoding the pixels.
        ASSERT_NE(png_image_begin_read_from_file(&image, (folder / (*match)[7].str()).c_str()), 0);
        EXPECT_EQ(image.width, 256u);
        EXPECT_EQ(image.height, 96u);
        png_image_free(&image);
    }
    // All 64 programs must have matched the row pattern; a row the regex misses would lower this
    // count.
    EXPECT_EQ(rows, 64);
    // The '&' in the name must be written as "&amp;" in the page.
    EXPECT_NE(page.find(">PAD: S&amp;H Pad</a></td><td>pad</td>"), std::string::npos);
    EXPECT_NE(page.find(">PAD: Soft Pad MW Rhythm</a></td><td>pad, wheel</td>"), std::string::npos);
}

} // namespace
