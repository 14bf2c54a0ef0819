// The one program and bank file codec: what it records for a lenient reader (the plug-in takes
// its chunk to the end of the file) and what a strict one (a host) adds, and its writing.

#include <gtest/gtest.h>

#include <cstring>

#include "support/ByteReaders.h"
#include "vst2/PresetFile.h"

namespace
{
using bytes::BE32;
using vst2::PresetFile;
using vst2::PresetKind;

// Shorthand for encoding, so every layout check below reads the codec's own output.
std::vector<uint8_t> bytesOf(const PresetFile& file)
{
    return vst2::encodePresetFile(file);
}

PresetFile chunkFile(PresetKind kind, size_t chunkSize)
{
    PresetFile file;
    file.kind = kind;
    // Four letters packed with the first in the top byte, so the big-endian field at offset 16
    // reads back as those letters.
    file.uniqueId = ('V' << 24) | ('t' << 16) | ('r' << 8) | 'l';
    file.pluginVersion = 10202;
    // Different counts for bank and program make it plain which field lands at offset 24.
    file.count = kind == PresetKind::BankChunk ? 64 : 96;
    file.currentProgram = 5;
    file.name = "Init";
    for (size_t i = 0; i < chunkSize; ++i)
    {
        file.chunk.push_back(static_cast<uint8_t>(i * 7));
    }
    return file;
}

TEST(PresetFile, WritesTheLayoutBothReadersExpect)
{
    // A program with a chunk is a 60-byte header followed by the chunk. The header holds the
    // magic, the length, the kind, format version 1, the id, the plug-in version, the count, a
    // name field from 28 to 56 and the chunk size at 56.
    const std::vector<uint8_t> program = bytesOf(chunkFile(PresetKind::ProgramChunk, 33));
    ASSERT_EQ(program.size(), 60u + 33u);
    EXPECT_EQ(std::memcmp(program.data(), "CcnK", 4), 0);
    EXPECT_EQ(BE32(program, 4), 93u); // the whole file's length
    EXPECT_EQ(std::memcmp(program.data() + 8, "FPCh", 4), 0);
    EXPECT_EQ(BE32(program, 12), 1u);
    EXPECT_EQ(std::memcmp(program.data() + 16, "Vtrl", 4), 0);
    EXPECT_EQ(BE32(program, 20), 10202u);
    EXPECT_EQ(BE32(program, 24), 96u);
    EXPECT_STREQ(reinterpret_cast<const char*>(program.data() + 28), "Init");
    EXPECT_EQ(BE32(program, 56), 33u);

    // A bank's header is 160 bytes: format version 2, the current program at 28 and the chunk size
    // at 156, just before the 10 chunk bytes.
    const std::vector<uint8_t> bank = bytesOf(chunkFile(PresetKind::BankChunk, 10));
    ASSERT_EQ(bank.size(), 170u);
    EXPECT_EQ(BE32(bank, 4), 170u);
    EXPECT_EQ(BE32(bank, 12), 2u);
    EXPECT_EQ(BE32(bank, 24), 64u);
    EXPECT_EQ(BE32(bank, 28), 5u); // current program
    EXPECT_EQ(BE32(bank, 156), 10u);
}

TEST(PresetFile, NamesAreCutBeforeACharacterThatWouldNotFitWhole)
{
    PresetFile file = chunkFile(PresetKind::ProgramChunk, 0);
    file.name = std::string(26, 'a') + "\xC3\xA9" + "b"; // "é" would straddle byte 27
    const std::vector<uint8_t> bytes = bytesOf(file);
    PresetFile read;
    std::string problem;
    // Reading back gives the 26 letters alone. Both bytes of the character are dropped together,
    // and the b after it is dropped as well.
    ASSERT_TRUE(vst2::parsePresetFile(bytes.data(), bytes.size(), read, problem));
    EXPECT_EQ(read.name, std::string(26, 'a'));
}

TEST(PresetFile, ChunkRunsToTheEndForThePluginAndToItsDeclaredLengthForAHost)
{
    // A program whose chunk length field says 10 though 20 bytes follow, and one claiming more.
    std::vector<uint8_t> bytes = bytesOf(chunkFile(PresetKind::ProgramChunk, 20));
    // Offset 59 is the low byte of the big-endian chunk size at 56. The lenient parse takes all 20
    // bytes that follow, and checkDeclaredLengths trims the chunk to the declared 10.
    bytes[59] = 10;
    PresetFile file;
    std::string problem;
    ASSERT_TRUE(vst2::parsePresetFile(bytes.data(), bytes.size(), file, problem));
    EXPECT_EQ(file.chunk.size(), 20u);
    ASSERT_TRUE(vst2::checkDeclaredLengths(file, problem)) << problem;
    EXPECT_EQ(file.chunk.size(), 10u);

    // A declared 21 with only 20 present cannot be trimmed, so the strict check refuses and puts
    // both counts in its message.
    bytes[59] = 21;
    ASSERT_TRUE(vst2::parsePresetFile(bytes.data(), bytes.size(), file, problem));
    EXPECT_FALSE(vst2::checkDeclaredLengths(file, problem));
    EXPECT_EQ(problem, "its chunk claims 21 bytes, but the file holds 20");
}

TEST(PresetFile, ParameterListsKeepWhatIsPresentAndSayWhatIsMissing)
{
    PresetFile bank;
    bank.kind = PresetKind::BankParameters;
    bank.uniqueId = 1;
    bank.currentProgram = 1;
    bank.programs.resize(2);
    bank.programs[0].name = "one";
    bank.programs[0].values = {0.25f, 0.5f};
    bank.programs[1].name = "two";
    bank.programs[1].values = {0.75f, 1.0f};
    std::vector<uint8_t> bytes = bytesOf(bank);
    PresetFile read;
    std::string problem;
    ASSERT_TRUE(vst2::parsePresetFile(bytes.data(), bytes.size(), read, problem));
    EXPECT_TRUE(problem.empty());
    ASSERT_EQ(read.programs.size(), 2u);
    EXPECT_EQ(read.programs[1].name, "two");
    EXPECT_EQ(read.programs[1].values, (std::vector<float>{0.75f, 1.0f}));
    EXPECT_EQ(read.currentProgram, 1);

    // Cut inside the second block: the first is kept, the reason given, a host refuses.
    bytes.resize(bytes.size() - 2);
    // Dropping two bytes cuts into the last value of the second program. The parse still succeeds:
    // it keeps program 0 and names program 1, counted from zero, in the problem.
    ASSERT_TRUE(vst2::parsePresetFile(bytes.data(), bytes.size(), read, problem));
    EXPECT_EQ(read.programs.size(), 1u);
    EXPECT_NE(problem.find("program 1:"), std::string::npos) << problem;
    EXPECT_FALSE(vst2::checkDeclaredLengths(read, problem));
}

TEST(PresetFile, RefusesWhatNoReaderCanUse)
{
    // Each of these fails in the parse itself, before any strict check, and all give the same
    // message.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    } cases[] = {
        {"empty", {}, "not a VST program or bank file"},
        {"other magic", std::vector<uint8_t>(100, 'x'), "not a VST program or bank file"},
        {"header shorter than the common fields", std::vector<uint8_t>{'C', 'c', 'n', 'K'},
         "not a VST program or bank file"},
    };
    for (const auto& refusal : cases)
    {
        SCOPED_TRACE(refusal.name);
        PresetFile file;
        std::string problem;
        EXPECT_FALSE(
            vst2::parsePresetFile(refusal.bytes.data(), refusal.bytes.size(), file, problem));
        EXPECT_EQ(problem, refusal.problem);
    }
    std::vector<uint8_t> unknown = bytesOf(chunkFile(PresetKind::ProgramChunk, 4));
    // Overwrites the kind at offset 8 with an unknown tag, one byte of which cannot be printed.
    // The message shows that byte escaped as \x01 and lists the four kinds that are accepted.
    std::memcpy(unknown.data() + 8, "Fx\x01k", 4);
    PresetFile file;
    std::string problem;
    EXPECT_FALSE(vst2::parsePresetFile(unknown.data(), unknown.size(), file, problem));
    EXPECT_EQ(problem, "its kind \"Fx\\x01k\" is none of FxCk, FPCh, FxBk, FBCh");
}

} // namespace
