// The factory bank image generated from resources/factory/programs.txt: its bytes, taken
// apart by an independent parser, and its programs, checked against what their names promise.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "instrument/Vantrel.h"
#include "support/ByteReaders.h"
#include "support/PluginFixture.h"

namespace
{
using bytes::Bytes;

// Names in slot order; the parser checks each against the image, the category test reads their
// first three letters, and slot 63, "Init", is compared against the defaults.
const char* const kNames[64] = {"LED: The New Standard",
                                "PAD: Signature Pad",
                                "KEY: PPlinG",
                                "BAS: Classic Rezo Bass",
                                "BAS: TB Bass",
                                "PAD: S&H Pad",
                                "LED: Be-Patient-Violin",
                                "KEY: Raise!",
                                "LED: Stupid Flute",
                                "KEY: Zosh",
                                "DRM: Synthetic Base",
                                "DRM: Dog Snare",
                                "DRM: Hihat",
                                "SEQ: Resonator Sequence",
                                "SEQ: Blobber",
                                "SEQ: Resonator Ping",
                                "SEQ: Triangulum",
                                "SFX: Oxygene 2",
                                "SFX: Erratic Pulse",
                                "SFX: Raisirene",
                                "SFX: Triade",
                                "KEY: Funky Saws",
                                "PAD: Resophasing",
                                "PAD: In Orbit",
                                "LED: Funky Solo",
                                "SFX: Ring Ladder",
                                "KEY: Clavionette",
                                "SEQ: Tritonutz",
                                "PAD: Chopper Reso Pad",
                                "KEY: Analog Horns",
                                "LED: AM Catwalk Lead",
                                "PAD: Cyborg Strings",
                                "PAD: Warm Stereo Pad",
                                "SEQ: Attack the Engine",
                                "KEY: Harpsypentachord",
                                "SEQ: Going Daun",
                                "LED: Noodle Violin",
                                "SEQ: Modern Life Paniq",
                                "KEY: Plucked Thing",
                                "PAD: PWM Ensemble",
                                "SFX: Springs Vantrel",
                                "KEY: Rezo Brass",
                                "KEY: Some Hollow Thing",
                                "PAD: Soak",
                                "LED: Triangle MW Grumpy",
                                "SEQ: Rhythmique",
                                "KEY: Thin Squeaker",
                                "SFX: Pseudo Morse",
                                "PAD: Electric Spaces",
                                "PAD: Classic Cutoff S/H",
                                "SFX: Arcade",
                                "KEY: ZitherTrig",
                                "BAS: Knartz Bass",
                                "PAD: Press Some Keys",
                                "SFX: Stormy Oneday",
                                "PAD: Wobble String Synth",
                                "PAD: Dark Pad",
                                "PAD: Twirlopad",
                                "KEY: Wasp",
                                "PAD: Soft Pad MW Rhythm",
                                "KEY: Funky Style",
                                "SFX: Hashtag Confusion",
                                "PAD: Oink Pad",
                                "Init"};

Bytes FactoryImage()
{
    // VANTREL_BINARY_DIR comes from the build; a missing image gives an empty Bytes, which then
    // fails the size checks.
    std::ifstream in(VANTREL_BINARY_DIR "/resources/factory_bank.fxb", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

using bytes::BE32;
using bytes::LE32;
using bytes::LE64;
using bytes::Text;

// The values of every program, in slot order, read by the independent parser.
std::vector<std::vector<double>> ParsePrograms(const Bytes& f)
{
    std::vector<std::vector<double>> programs;
    // Program data starts at 168: the chunk begins at 160 with the four-byte "tffp" tag and a
    // little-endian 32-bit word, both checked in ImageHasTheBankFileLayout.
    size_t p = 168;
    for (int slot = 0; slot < 64; ++slot)
    {
        // Each slot holds a length-prefixed name, one initialized byte, the 13-byte
        // "Vantrel_1.2.1" text, the slot number, a length-prefixed record name and kNumParams
        // little-endian 64-bit values of 8 bytes each.
        const auto nameLength = static_cast<size_t>(LE32(f, p));
        EXPECT_EQ(Text(f, p + 4, nameLength), kNames[slot]);
        p += 4 + nameLength;
        // at() is bounds-checked, so a truncated image ends the test with an exception instead of
        // reading past the buffer.
        EXPECT_EQ(f.at(p), 1) << "slot " << slot << " initialized";
        ++p;
        EXPECT_EQ(Text(f, p, 13), "Vantrel_1.2.1");
        EXPECT_EQ(LE32(f, p + 13), slot);
        const auto recordNameLength = static_cast<size_t>(LE32(f, p + 17));
        // Only slot 0 carries its own name in the record; every other record is named "user preset
        // 1".
        EXPECT_EQ(Text(f, p + 21, recordNameLength), slot == 0 ? kNames[0] : "user preset 1");
        p += 21 + recordNameLength;
        std::vector<double> values;
        for (int i = 0; i < kNumParams; ++i, p += 8)
        {
            values.push_back(LE64(f, p));
        }
        programs.push_back(values);
    }
    // The last program must end exactly at the end of the file, leaving no trailing bytes.
    EXPECT_EQ(p, f.size());
    return programs;
}

TEST(FactoryBank, ImageHasTheBankFileLayout)
{
    const Bytes f = FactoryImage();
    // 52883 is 160 header bytes plus the 52,723-byte chunk whose size is stored at 156.
    ASSERT_EQ(f.size(), 52883u) << "the 64 names as listed make a 52,723-byte chunk";
    // Header fields before 160 are big-endian and read with BE32; fields inside the chunk are
    // little-endian.
    EXPECT_EQ(Text(f, 0, 4), "CcnK");
    // The size field at 4 counts the whole file, header included.
    EXPECT_EQ(BE32(f, 4), f.size());
    EXPECT_EQ(Text(f, 8, 4), "FBCh");
    EXPECT_EQ(BE32(f, 12), 2u);
    EXPECT_EQ(Text(f, 16, 4), "Vtrl");
    EXPECT_EQ(BE32(f, 20), 10201u);
    EXPECT_EQ(BE32(f, 24), 64u);
    EXPECT_EQ(BE32(f, 28), 0u);
    // Bytes 32 to 155, 124 of them, must all be zero.
    EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 156), Bytes(124, 0));
    EXPECT_EQ(BE32(f, 156), 52723u);
    EXPECT_EQ(Text(f, 160, 4), "tffp");
    EXPECT_EQ(LE32(f, 164), 0x10000);
    ParsePrograms(f);
}

TEST(FactoryBank, InstrumentReadsItToTheLastByte)
{
    vtest::ScopedConfigHome home;
    // Constructing a Vantrel creates its settings file, so the scoped home is set up first.
    Vantrel plug;
    const Bytes f = FactoryImage();
    ASSERT_GT(f.size(), 168u);
    ByteChunk chunk;
    // The chunk copy starts at the "tffp" tag, and the start offset 8 skips the tag and the word
    // after it, so the instrument begins at file offset 168, where ParsePrograms begins.
    chunk.PutBytes(f.data() + 160, static_cast<int>(f.size() - 160));
    // Returning the chunk's size means the instrument consumed every byte, no more and no fewer.
    EXPECT_EQ(plug.UnserializePresets(chunk, 8), chunk.Size());
    for (int slot = 0; slot < 64; ++slot)
    {
        EXPECT_TRUE(plug.GetPreset(slot)->initialized);
        EXPECT_EQ(plug.GetPreset(slot)->name, kNames[slot]);
    }
    // Loading the whole image as a bank must also succeed and select slot 0.
    EXPECT_TRUE(plug.LoadBankResource(f.data(), static_cast<int>(f.size())));
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
}

// What each category promises, checked on the stored values.
TEST(FactoryBank, ProgramsKeepTheirCategoryPromises)
{
    const Bytes f = FactoryImage();
    ASSERT_EQ(f.size(), 52883u);
    const auto programs = ParsePrograms(f);
    // A stored value of 1.0 or more counts as a host-tempo division for these parameters.
    auto isHostDivision = [](double v) { return v >= 1.0; };
    // Slot 63, "Init", has no category and is checked separately against the defaults.
    for (int slot = 0; slot < 63; ++slot)
    {
        const std::string name = kNames[slot];
        const std::vector<double>& v = programs[static_cast<size_t>(slot)];
        SCOPED_TRACE(name);
        const std::string category = name.substr(0, 3);
        if (category == "PAD")
        {
            EXPECT_EQ(v[kEnsemble], 1.0) << "pads use the ensemble";
            EXPECT_GE(v[kEnvAttack], 0.3) << "pads swell";
        }
        if (category == "DRM")
        {
            EXPECT_EQ(v[kEnvSustain], 0.0) << "a drum decays to silence";
            EXPECT_LE(v[kEnvDecay], 0.35) << "a drum is short";
            EXPECT_EQ(v[kFmMod], 1.0);
            EXPECT_GT(v[kFmGeg], 0.0) << "pitch drop from the GEG";
            EXPECT_TRUE(v[kAmMod] == 1.0 || v[kResIntensity] > 0.0 || v[kPeak] > 0.0)
                << "noise or resonance";
        }
        if (category == "SEQ")
        {
            EXPECT_TRUE(isHostDivision(v[kMg1Host]) || isHostDivision(v[kMg2Host]) ||
                        isHostDivision(v[kShHost]) || isHostDivision(v[kClk1Source]) ||
                        isHostDivision(v[kClk2Source]))
                << "a sequence follows the host tempo";
        }
        if (category == "BAS")
        {
            EXPECT_EQ(v[kOctave], 0.0) << "basses play at 16'";
        }
        // This check applies across categories, as in "PAD: Chopper Reso Pad" and "SEQ: Resonator
        // Sequence", since "Reso" also matches inside "Resonator".
        if (name.find("Reso") != std::string::npos || name.find("Rezo") != std::string::npos)
        {
            EXPECT_GT(v[kResIntensity], 0.0) << "resonator programs use the resonators";
        }
    }
    // "Init" is every default.
    vtest::ScopedConfigHome home;
    Vantrel plug;
    for (int i = 0; i < kNumParams; ++i)
    {
        // Each parameter's default, read from a fresh instance, must equal the value stored for
        // "Init".
        EXPECT_EQ(programs[63][static_cast<size_t>(i)], plug.GetParam(i)->Default()) << i;
    }
}
} // namespace
