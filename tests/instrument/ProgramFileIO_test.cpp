// Program state records, host chunks, .fxp/.fxb files and program management, checked on the
// real instrument. Files and chunks are taken apart by the small independent parser below,
// written from the published layouts, not by the instrument's own readers.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Version.h"
#include "framework/vst2/IPlugVST.h"
#include "instrument/Vantrel.h"
#include "support/ByteReaders.h"
#include "support/PluginFixture.h"

namespace
{
using bytes::Bytes;

// Tallies of host callbacks. They live in a global because the callback is a free function and
// receives no fixture pointer, so tests that count must clear gHost before the step they measure.
struct HostCounts
{
    int automations = 0;
    int displayUpdates = 0;
};
HostCounts gHost;

// Counts only automation and display-update requests. It answers 0 to every opcode, so every query
// the plug-in makes of the host gets zero.
intptr_t VST2_CALLBACK CountingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == audioMasterAutomate)
    {
        ++gHost.automations;
    }
    else if (opcode == audioMasterUpdateDisplay)
    {
        ++gHost.displayUpdates;
    }
    return 0;
}

// ---- the independent parser ----
using bytes::BE32;
using bytes::LE32;
using bytes::LE64;
using bytes::Text;

// One program state record laid out as ParseRecord reads it: a 13-byte tag, a little-endian index,
// a name length, the name, then kNumParams little-endian doubles. end is the offset just past the
// last value, so callers can chain records or compare it with a file size.
struct Record
{
    std::string tag;
    int32_t index = 0;
    std::string name;
    std::vector<double> values;
    size_t end = 0;
};

// Reads at fixed offsets from p: tag at 0, index at 13, length at 17, name at 21. With an empty
// name and 96 values a record spans 21 + 96 * 8 = 789 bytes, the size asserted for a bare record
// below.
Record ParseRecord(const Bytes& b, size_t p)
{
    Record r;
    r.tag = Text(b, p, 13);
    r.index = LE32(b, p + 13);
    const auto length = static_cast<size_t>(LE32(b, p + 17));
    r.name = Text(b, p + 21, length);
    p += 21 + length;
    // Each value takes 8 bytes, so p advances by 8 per parameter and ends at r.end.
    for (int i = 0; i < kNumParams; ++i, p += 8)
    {
        r.values.push_back(LE64(b, p));
    }
    r.end = p;
    return r;
}

// One bank entry. record holds data only when initialized is set; otherwise it stays
// default-constructed.
struct Slot
{
    std::string name;
    bool initialized = false;
    Record record;
};

// Bank chunk body from p: 64 slots; end receives the offset after the last.
std::vector<Slot> ParseBankBody(const Bytes& b, size_t p, size_t* end)
{
    std::vector<Slot> slots;
    for (int i = 0; i < 64; ++i)
    {
        Slot s;
        // Each slot is a 4-byte name length, the name and one flag byte. A record follows only
        // when the flag is nonzero, so an uninitialized slot takes 5 + length bytes.
        const auto length = static_cast<size_t>(LE32(b, p));
        s.name = Text(b, p + 4, length);
        p += 4 + length;
        // at() throws std::out_of_range if the body ends before a flag byte.
        s.initialized = b.at(p++) != 0;
        if (s.initialized)
        {
            s.record = ParseRecord(b, p);
            p = s.record.end;
        }
        slots.push_back(s);
    }
    *end = p;
    return slots;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Truncates and writes exactly the given bytes. It is used to plant crafted or cut-down files for
// the loaders.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
// Appends v most significant byte first; for example, 56 becomes 00 00 00 38.
void PutBE(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
    {
        b.push_back(static_cast<uint8_t>(v >> s));
    }
}
// Appends exactly four characters with no terminator, so code must have at least four.
void PutCode(Bytes& b, const char* code)
{
    b.insert(b.end(), code, code + 4);
}
// Copies the float's bit pattern and writes it big-endian; for example, 0.25f (bits 0x3E800000)
// becomes 3E 80 00 00.
void PutFloatBE(Bytes& b, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutBE(b, bits);
}
// An "FxCk" program block: 56-byte header, then the normalized values.
Bytes FxCkBlock(const char* id, int paramCount, const std::vector<float>& values, const char* name)
{
    Bytes b;
    PutCode(b, "CcnK");
    // The size field counts everything after the first 8 bytes. With 96 floats that is 56 + 384 -
    // 8 = 432.
    PutBE(b, static_cast<uint32_t>(56 + 4 * values.size() - 8));
    PutCode(b, "FxCk");
    // The format version sits at offset 12. The header test sets its low byte, at offset 15, to 2.
    PutBE(b, 1);
    PutCode(b, id);
    PutBE(b, 10202);
    // The declared count is written separately from values.size(), so a block can claim 96
    // parameters while carrying fewer floats.
    PutBE(b, static_cast<uint32_t>(paramCount));
    // The name is copied into the start of a zeroed 28-byte field covering offsets 28 to 55; the
    // floats begin at 56.
    Bytes field(28, 0);
    std::memcpy(field.data(), name, std::strlen(name));
    b.insert(b.end(), field.begin(), field.end());
    for (float v : values)
    {
        PutFloatBE(b, v);
    }
    return b;
}

// Each test gets a fresh Vantrel bound to CountingHost and a ScopedConfigHome. PathOf places every
// file under that home's Path().
class ProgramsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Cleared before Create; any callbacks made during creation are still counted, so counting
        // tests clear again.
        gHost = {};
        plug = std::make_unique<Vantrel>();
        IPlugVST::Create(&CountingHost, *plug);
    }
    std::string PathOf(const char* name) const { return home.Path() + "/" + name; }
    double Value(int i) const { return plug->GetParam(i)->Value(); }
    // A value inside parameter i's range that differs from its default, set without notice.
    void Detune(int i, double fraction)
    {
        // Sets the value directly on the IParam rather than through the plug-in. A fraction of 0
        // gives Min and 1 gives Max; on a 0..1 range, 0.33 gives 0.33, which the
        // program-management tests rely on for kCutoff.
        IParam* p = plug->GetParam(i);
        p->Set(p->Min() + (p->Max() - p->Min()) * fraction);
    }
    // Snapshot in index order, so whole states can be compared with one equality.
    std::vector<double> Values() const
    {
        std::vector<double> v;
        for (int i = 0; i < kNumParams; ++i)
        {
            v.push_back(Value(i));
        }
        return v;
    }

    vtest::ScopedConfigHome home;
    std::unique_ptr<Vantrel> plug;
};

// ---- program state record ----

TEST_F(ProgramsTest, RecordIs789BytesPlusNameAndRoundTripsExactly)
{
    // An empty, a short and a punctuated name; the record grows by one byte per name character.
    for (const std::string name : {"", "Init", "PAD: Signature Pad"})
    {
        plug->SetPresetName(0, name);
        for (int i = 0; i < kNumParams; ++i)
        {
            // Every parameter is moved off its default, so the written values cannot match by
            // accident.
            Detune(i, 0.37);
        }
        const std::vector<double> written = Values();
        ByteChunk chunk;
        // 789 bytes of tag, index, length and values, plus the name bytes.
        ASSERT_TRUE(plug->WriteProgramState(chunk));
        ASSERT_EQ(chunk.Size(), 789 + static_cast<int>(name.size()));

        const Bytes bytes(chunk.Data(), chunk.Data() + chunk.Size());
        const Record r = ParseRecord(bytes, 0);
        EXPECT_EQ(r.tag, "Vantrel_1.2.1");
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(r.name, name);
        EXPECT_EQ(r.values, written);

        // Values are moved again so that only the read can restore them.
        for (int i = 0; i < kNumParams; ++i)
        {
            Detune(i, 0.9);
        }
        // The return value is the offset after the record, which equals the chunk size when
        // reading starts at 0.
        EXPECT_EQ(plug->ReadProgramState(chunk, 0), chunk.Size());
        EXPECT_EQ(Values(), written);
    }
}

TEST_F(ProgramsTest, RecordVariantsAreReadAsValues)
{
    // Values inside every range: the minimum plus a tenth of the span.
    std::vector<double> stored;
    for (int i = 0; i < kNumParams; ++i)
    {
        const IParam* p = plug->GetParam(i);
        // Min plus a tenth of the span lies inside every range, so no stored value is clamped.
        stored.push_back(p->Min() + 0.1 * (p->Max() - p->Min()));
    }
    auto valueList = [&](int count)
    {
        ByteChunk c;
        for (int i = 0; i < count; ++i)
        {
            c.PutDouble(stored[static_cast<size_t>(i)]);
        }
        return c;
    };

    // A bare list of 96 values: read from the first byte to the end.
    for (int i = 0; i < kNumParams; ++i)
    {
        Detune(i, 0.8);
    }
    ByteChunk bare = valueList(kNumParams);
    // Without a known tag the chunk is taken as bare doubles from byte 0; 96 values consume 768
    // bytes.
    EXPECT_EQ(plug->ReadProgramState(bare, 0), 768);
    EXPECT_EQ(Values(), stored);

    // Another version's tag: its bytes are the first value (limited to "Final"'s range).
    ByteChunk other;
    other.PutBytes("Vantrel_1.2.0", 13);
    other.PutInt32(0);
    other.PutInt32(0);
    other.PutChunk(valueList(kNumParams));
    // The unknown tag is not recognized, so the same 768 bytes from offset 0 are read as values,
    // and the header bytes become the first values.
    EXPECT_EQ(plug->ReadProgramState(other, 0), 768);
    // The tag's bytes are values 0 and 1, the index and name length value 2, each limited.
    const Bytes otherBytes(other.Data(), other.Data() + other.Size());
    for (int i = 0; i < 3; ++i)
    {
        const IParam* p = plug->GetParam(i);
        const double raw = LE64(otherBytes, 8 * static_cast<size_t>(i));
        // Each raw double is re-read at an 8-byte step; NaN is expected to become the minimum, and
        // any other value is clamped into range.
        EXPECT_EQ(Value(i), std::isnan(raw) ? p->Min() : std::clamp(raw, p->Min(), p->Max()));
    }

    // A record cut after 10 values: 0..9 stored, 10 gets 0 limited, the rest unchanged.
    for (int i = 0; i < kNumParams; ++i)
    {
        Detune(i, 0.8);
    }
    const std::vector<double> before = Values();
    ByteChunk cut;
    cut.PutBytes("Vantrel_1.2.1", 13);
    cut.PutInt32(3);
    cut.PutStr("cut");
    cut.PutChunk(valueList(10));
    // -1 reports a short record, yet the values already read are applied.
    EXPECT_EQ(plug->ReadProgramState(cut, 0), -1);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(Value(i), stored[static_cast<size_t>(i)]) << i;
    }
    const IParam* tenth = plug->GetParam(10);
    // Parameter 10 gets 0 clamped into its range: max(Min, min(0, Max)).
    EXPECT_EQ(Value(10), std::max(tenth->Min(), std::min(0.0, tenth->Max())));
    for (int i = 11; i < kNumParams; ++i)
    {
        EXPECT_EQ(Value(i), before[static_cast<size_t>(i)]) << i;
    }
}

// ---- files ----

TEST_F(ProgramsTest, SavedProgramFileHasThePublishedLayout)
{
    // The name exceeds the 28-byte field, so the file keeps its first 27 characters and a NUL.
    plug->SetPresetName(0, "A name longer than twenty-seven characters");
    Detune(kCutoff, 0.3);
    const std::string path = PathOf("p.fxp");
    ASSERT_TRUE(plug->SaveProgramFile(path));
    const Bytes f = ReadFile(path);
    // 60 bytes cover the header through the chunk-size field at 56.
    ASSERT_GE(f.size(), 60u);
    EXPECT_EQ(Text(f, 0, 4), "CcnK");
    // Here the size field is expected to equal the whole file length.
    EXPECT_EQ(BE32(f, 4), f.size());
    EXPECT_EQ(Text(f, 8, 4), "FPCh");
    EXPECT_EQ(BE32(f, 12), 1u);
    EXPECT_EQ(Text(f, 16, 4), "Vtrl");
    EXPECT_EQ(BE32(f, 20), static_cast<uint32_t>(VANTREL_VERSION_NUMBER));
    EXPECT_EQ(BE32(f, 24), 96u);
    EXPECT_EQ(Text(f, 28, 28), std::string("A name longer than twenty-s") + '\0');
    // The chunk size counts every byte from offset 60 to the end.
    EXPECT_EQ(BE32(f, 56), f.size() - 60);
    EXPECT_EQ(Text(f, 60, 4), "tffp");
    EXPECT_EQ(LE32(f, 64), 0x10000);
    const Record r = ParseRecord(f, 68);
    // The record must end exactly at the end of the file, with nothing trailing.
    EXPECT_EQ(r.end, f.size());
    EXPECT_EQ(r.values, Values());

    Detune(kCutoff, 0.9);
    plug->SetPresetName(0, "other");
    ASSERT_TRUE(plug->LoadProgramFile(path));
    EXPECT_EQ(Values(), r.values);
    // Loading brings back the truncated 27-character name, not the longer one.
    EXPECT_EQ(plug->GetPreset(0)->name, "A name longer than twenty-s");
}

TEST_F(ProgramsTest, BankFileRoundTripRestoresAllNamesAndRecords)
{
    // Each slot gets its own cutoff, peak and name, so a misplaced record or name shows up on
    // comparison.
    for (int slot = 0; slot < 64; ++slot)
    {
        plug->SelectProgram(slot);
        Detune(kCutoff, slot / 64.0);
        Detune(kPeak, 1.0 - slot / 64.0);
        plug->ModifyCurrentPreset(("Program " + std::to_string(slot)).c_str());
    }
    // Slot 5 is selected so that the current-program field at offset 28 must read 5.
    plug->SelectProgram(5);
    const std::string path = PathOf("b.fxb");
    ASSERT_TRUE(plug->SaveBankFile(path));
    const Bytes f = ReadFile(path);
    ASSERT_GE(f.size(), 160u);
    EXPECT_EQ(Text(f, 0, 4), "CcnK");
    EXPECT_EQ(BE32(f, 4), f.size());
    EXPECT_EQ(Text(f, 8, 4), "FBCh");
    EXPECT_EQ(BE32(f, 12), 2u);
    EXPECT_EQ(Text(f, 16, 4), "Vtrl");
    EXPECT_EQ(BE32(f, 20), static_cast<uint32_t>(VANTREL_VERSION_NUMBER));
    EXPECT_EQ(BE32(f, 24), 64u);
    EXPECT_EQ(BE32(f, 28), 5u);
    // Bytes 32 to 155 are a reserved area expected to be all zero.
    EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 156), Bytes(124, 0));
    EXPECT_EQ(BE32(f, 156), f.size() - 160);
    EXPECT_EQ(Text(f, 160, 4), "tffp");
    size_t end = 0;
    // The bank body is parsed from 168; the four bytes after the "tffp" code at 160 are not
    // examined.
    const std::vector<Slot> saved = ParseBankBody(f, 168, &end);
    EXPECT_EQ(end, f.size());

    // Names and stored states are wiped so that only the load can restore them.
    for (int slot = 0; slot < 64; ++slot)
    {
        plug->SetPresetName(slot, "x");
        plug->GetPreset(slot)->state.Clear();
    }
    ASSERT_TRUE(plug->LoadBankFile(path));
    for (int slot = 0; slot < 64; ++slot)
    {
        const ProgramSlot* p = plug->GetPreset(slot);
        EXPECT_EQ(p->name, "Program " + std::to_string(slot));
        EXPECT_TRUE(saved[static_cast<size_t>(slot)].initialized);
        const Bytes state(p->state.Data(), p->state.Data() + p->state.Size());
        EXPECT_EQ(ParseRecord(state, 0).values, saved[static_cast<size_t>(slot)].record.values)
            << slot;
    }
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 5);
}

TEST_F(ProgramsTest, ProgramFileHeadersAreCheckedAndFxCkIsAccepted)
{
    const std::vector<float> quarter(kNumParams, 0.25f);
    struct Case
    {
        const char* what;
        Bytes file;
        bool accepted;
    };
    // Byte 15 is the low byte of the format-version field at 12.
    Bytes wrongVersion = FxCkBlock("Vtrl", 96, quarter, "v");
    wrongVersion[15] = 2;
    const Case cases[] = {
        {"another plug-in's identifier", FxCkBlock("Xtrl", 96, quarter, "foreign"), false},
        {"format version 2", wrongVersion, false},
        {"too short for a header", Bytes{'C', 'c', 'n', 'K'}, false},
        {"FxCk with 96 floats", FxCkBlock("Vtrl", 96, quarter, "Listed"), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Name and values are reset for each case, so a refused load can be shown to change
        // nothing.
        plug->SetPresetName(0, "kept");
        for (int i = 0; i < kNumParams; ++i)
        {
            Detune(i, 0.8);
        }
        const std::vector<double> before = Values();
        const std::string path = PathOf("case.fxp");
        WriteFile(path, c.file);
        EXPECT_EQ(plug->LoadProgramFile(path), c.accepted);
        if (c.accepted)
        {
            for (int i = 0; i < kNumParams; ++i)
            {
                // FxCk floats are normalized, so each is expected to pass through FromNormalized.
                EXPECT_EQ(Value(i), plug->GetParam(i)->FromNormalized(0.25)) << i;
            }
            EXPECT_EQ(plug->GetPreset(0)->name, "Listed");
        }
        else
        {
            EXPECT_EQ(Values(), before);
            EXPECT_EQ(plug->GetPreset(0)->name, "kept");
        }
    }
    // An empty path and a missing file are both refused.
    EXPECT_FALSE(plug->LoadProgramFile(""));
    EXPECT_FALSE(plug->LoadProgramFile(PathOf("missing.fxp")));
}

TEST_F(ProgramsTest, ShortParameterListLeavesTheRestUnchanged)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        Detune(i, 0.8);
    }
    const std::vector<double> before = Values();
    // The header claims 96 parameters but carries only 10 floats; only those 10 may change.
    Bytes file = FxCkBlock("Vtrl", 96, std::vector<float>(10, 0.5f), "");
    const std::string path = PathOf("short.fxp");
    WriteFile(path, file);
    ASSERT_TRUE(plug->LoadProgramFile(path));
    for (int i = 0; i < kNumParams; ++i)
    {
        EXPECT_EQ(Value(i),
                  i < 10 ? plug->GetParam(i)->FromNormalized(0.5) : before[static_cast<size_t>(i)])
            << i;
    }
}

TEST_F(ProgramsTest, TruncatedFilesAreRefusedAndChangeNothing)
{
    plug->SelectProgram(2);
    Detune(kCutoff, 0.42);
    const std::string program = PathOf("t.fxp");
    const std::string bank = PathOf("t.fxb");
    ASSERT_TRUE(plug->SaveProgramFile(program));
    ASSERT_TRUE(plug->SaveBankFile(bank));
    for (const std::string& path : {program, bank})
    {
        Bytes f = ReadFile(path);
        // Cutting 100 bytes removes the tail of the last record in each file.
        f.resize(f.size() - 100);
        WriteFile(path, f);
    }
    for (int slot = 0; slot < 64; ++slot)
    {
        // Names and a new cutoff are set after saving, so any partial load would be visible.
        plug->SetPresetName(slot, "before " + std::to_string(slot));
    }
    Detune(kCutoff, 0.9);
    const std::vector<double> before = Values();
    EXPECT_FALSE(plug->LoadProgramFile(program));
    EXPECT_EQ(Values(), before);
    EXPECT_FALSE(plug->LoadBankFile(bank));
    EXPECT_EQ(Values(), before);
    // A refused bank must not change the current program either.
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 2);
    for (int slot = 0; slot < 64; ++slot)
    {
        EXPECT_EQ(plug->GetPreset(slot)->name, "before " + std::to_string(slot));
    }
}

TEST_F(ProgramsTest, FxBkBanksLoadAndForeignBlocksAreRefusedAtTheFirst)
{
    auto bankOf = [](int paramCount, int programs)
    {
        Bytes b;
        PutCode(b, "CcnK");
        // The size field is left 0; the loader accepts the 96-parameter bank regardless.
        PutBE(b, 0);
        PutCode(b, "FxBk");
        PutBE(b, 2);
        PutCode(b, "Vtrl");
        PutBE(b, 10202);
        PutBE(b, static_cast<uint32_t>(programs));
        PutBE(b, 1); // current program
        // Zero padding up to 156 ends the header, and the FxCk blocks follow.
        b.resize(156, 0);
        for (int k = 0; k < programs; ++k)
        {
            const std::string name = "Listed " + std::to_string(k);
            const Bytes block = FxCkBlock(
                "Vtrl", paramCount,
                std::vector<float>(static_cast<size_t>(paramCount), 0.1f * static_cast<float>(k)),
                name.c_str());
            b.insert(b.end(), block.begin(), block.end());
        }
        return b;
    };
    const std::string path = PathOf("list.fxb");
    // Blocks declaring 32 parameters are refused at the first block, so slot 0 keeps its default
    // name.
    WriteFile(path, bankOf(32, 2));
    EXPECT_FALSE(plug->LoadBankFile(path));
    EXPECT_EQ(plug->GetPreset(0)->name, "Empty");

    WriteFile(path, bankOf(96, 3));
    ASSERT_TRUE(plug->LoadBankFile(path));
    EXPECT_EQ(plug->GetPreset(2)->name, "Listed 2");
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 1);
    // The header names program 1 as current, and program k stores 0.1 * k, so the cutoff comes
    // from 0.1.
    EXPECT_EQ(Value(kCutoff), plug->GetParam(kCutoff)->FromNormalized(0.1f));
}

TEST_F(ProgramsTest, FailedSaveLeavesTheOldFileIntact)
{
    const std::string path = PathOf("keep.fxb");
    ASSERT_TRUE(plug->SaveBankFile(path));
    const Bytes old = ReadFile(path);
    // A file-size limit far below a bank makes the write fail part-way.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &tiny);
    plug->SetPresetName(0, "changed");
    const bool saved1 = plug->SaveBankFile(path);
    // The limit and the handler are restored before any assertion, so a failure does not affect
    // later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved1);
    // The earlier file must be byte-for-byte unchanged after the failed save.
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_FALSE(plug->SaveBankFile(""));
}

// ---- bank chunks ----

TEST_F(ProgramsTest, UninitializedSlotInABankChunkKeepsItsOldRecord)
{
    // Copied so slot 3's record can be compared after the load.
    const ByteChunk oldState = plug->GetPreset(3)->state;
    ByteChunk body;
    for (int slot = 0; slot < 64; ++slot)
    {
        body.PutStr("slot " + std::to_string(slot));
        // Slot 3 is flagged uninitialized and gets no record bytes.
        const uint8_t initialized = slot == 3 ? 0 : 1;
        body.PutBytes(&initialized, 1);
        if (initialized)
        {
            plug->WriteProgramState(body);
        }
    }
    // The return value is the offset after the 64th slot.
    EXPECT_EQ(plug->UnserializePresets(body, 0), body.Size());
    const ProgramSlot* three = plug->GetPreset(3);
    EXPECT_FALSE(three->initialized);
    EXPECT_EQ(three->name, "slot 3");
    EXPECT_TRUE(three->state == oldState);
}

TEST_F(ProgramsTest, ANameInABankChunkEndsAtItsFirstNul)
{
    ByteChunk body;
    for (int slot = 0; slot < 64; ++slot)
    {
        // Eight bytes with a NUL inside; the stored name is expected to stop at the NUL.
        body.PutStr(slot == 5 ? std::string("Pad\0tail", 8) : "slot");
        const uint8_t initialized = 1;
        body.PutBytes(&initialized, 1);
        plug->WriteProgramState(body);
    }
    ASSERT_EQ(plug->UnserializePresets(body, 0), body.Size());
    // What the panel draws is what the host reads: the text before the NUL.
    EXPECT_EQ(plug->GetPreset(5)->name, "Pad");
}

TEST_F(ProgramsTest, HostChunksRoundTripProgramAndBank)
{
    Detune(kPeak, 0.6);
    plug->SetPresetName(0, "chunked");
    const uint8_t* data = nullptr;
    // true requests a program chunk; false, used below, requests the whole bank.
    int size = plug->GetHostChunk(true, &data);
    ASSERT_GT(size, 0);
    const Bytes program(data, data + size);
    const std::vector<double> values = Values();
    Detune(kPeak, 0.1);
    plug->SetPresetName(0, "renamed");
    ASSERT_TRUE(plug->SetHostChunk(program.data(), size, true));
    EXPECT_EQ(Values(), values);
    EXPECT_EQ(plug->GetPreset(0)->name, "chunked");

    size = plug->GetHostChunk(false, &data);
    const Bytes bank(data, data + size);
    size_t end = 0;
    // The bank body starts 8 bytes into the chunk and must run exactly to its end.
    ParseBankBody(bank, 8, &end);
    EXPECT_EQ(end, bank.size());
    plug->SetPresetName(7, "gone");
    ASSERT_TRUE(plug->SetHostChunk(bank.data(), size, false));
    // Slot 7 returns to the name it had when the chunk was taken.
    EXPECT_EQ(plug->GetPreset(7)->name, "Empty");
    // Half a bank is refused.
    EXPECT_FALSE(plug->SetHostChunk(bank.data(), size / 2, false));
}

// A host that writes a fixed vendor string into the buffer and answers 0 to everything else.
intptr_t VST2_CALLBACK NativeInstrumentsHost(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr,
                                             float)
{
    if (opcode == audioMasterGetVendorString && ptr)
    {
        std::strcpy(static_cast<char*>(ptr), "Native Instruments");
    }
    return 0;
}

TEST_F(ProgramsTest, HostsThatStoreOnlyProgramsStillGetTheirBanksBack)
{
    // A bank this host stored earlier (from before it asked for programs only).
    const uint8_t* data = nullptr;
    const int bankSize = plug->GetHostChunk(false, &data);
    const Bytes bank(data, data + bankSize);

    Vantrel ni;
    IPlugVST::Create(&NativeInstrumentsHost, ni);
    // Every request is a program request.
    const int size = ni.GetHostChunk(false, &data);
    // Even with bank requested, the size is 8 bytes, a record of 789 plus the name, then a 4-byte
    // length and the name again.
    EXPECT_EQ(size, 8 + 789 + static_cast<int>(ni.GetPreset(0)->name.size()) + 4 +
                        static_cast<int>(ni.GetPreset(0)->name.size()));
    ni.SetPresetName(9, "before");
    // A bank chunk passed as a program is still recognized and loaded as a bank, resetting slot 9.
    EXPECT_TRUE(ni.SetHostChunk(bank.data(), bankSize, true));
    EXPECT_EQ(ni.GetPreset(9)->name, "Empty");
    // Neither a program nor a bank: refused, not reported as read.
    const Bytes garbage(20, 0x7f);
    // 20 bytes of 0x7f match neither layout.
    EXPECT_FALSE(ni.SetHostChunk(garbage.data(), static_cast<int>(garbage.size()), true));
}

// ---- program management ----

TEST_F(ProgramsTest, EditorSelectionKeepsEditsAndMidiProgramChangeDropsThem)
{
    plug->SelectProgram(2);
    Detune(kCutoff, 0.33);
    plug->SelectProgram(5);
    plug->SelectProgram(2);
    // Selecting away and back through the editor keeps the unsaved edit in slot 2.
    EXPECT_DOUBLE_EQ(Value(kCutoff), 0.33);

    Detune(kCutoff, 0.66);
    plug->MidiProgramChange(5);
    plug->MidiProgramChange(2);
    // MIDI program changes restore the stored 0.33 and drop the 0.66 edit.
    EXPECT_DOUBLE_EQ(Value(kCutoff), 0.33);

    // 70 is beyond the 64 slots and is ignored.
    plug->MidiProgramChange(70);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 2);
    plug->SetIgnoreProgramChange(true);
    plug->MidiProgramChange(5);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 2);
}

TEST_F(ProgramsTest, CopyRenamePasteTakesValuesAndNewName)
{
    gHost = {};
    plug->PasteProgram(); // empty clipboard: nothing, not even a notification
    // An empty clipboard sends no automation at all.
    EXPECT_EQ(gHost.automations, 0);

    plug->SelectProgram(3);
    Detune(kPeak, 0.77);
    plug->CopyProgram();
    // The rename happens after the copy; the paste takes the copied values with the current name.
    plug->ModifyCurrentPreset("Renamed Three");
    plug->SelectProgram(7);
    Detune(kPeak, 0.1);
    plug->PasteProgram();
    EXPECT_DOUBLE_EQ(Value(kPeak), 0.77);
    EXPECT_EQ(plug->GetPreset(7)->name, "Renamed Three");
    plug->SelectProgram(0);
    // Selecting away and back shows that the paste was stored into slot 7.
    plug->SelectProgram(7);
    EXPECT_DOUBLE_EQ(Value(kPeak), 0.77);
}

TEST_F(ProgramsTest, InitProgramStoresDefaultsUnderInit)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        Detune(i, 0.8);
    }
    // Cleared so that only InitProgram's notifications are counted.
    gHost = {};
    plug->InitProgram();
    for (int i = 0; i < kNumParams; ++i)
    {
        EXPECT_EQ(Value(i), plug->GetParam(i)->Default()) << i;
    }
    EXPECT_EQ(plug->GetPreset(0)->name, "Init");
    // One notification while setting each parameter, one more while reporting them all.
    EXPECT_EQ(gHost.automations, 2 * kNumParams);
    const ProgramSlot* slot = plug->GetPreset(0);
    const Bytes state(slot->state.Data(), slot->state.Data() + slot->state.Size());
    // Slot 0's stored record must hold the restored defaults.
    EXPECT_EQ(ParseRecord(state, 0).values, Values());
}

TEST_F(ProgramsTest, UninitializedSlotsBecomeNumberedUserPresets)
{
    ByteChunk body;
    for (int slot = 0; slot < 64; ++slot)
    {
        body.PutStr("s");
        // Only slots 0 and 1 carry records; the rest are uninitialized.
        const uint8_t initialized = slot < 2 ? 1 : 0;
        body.PutBytes(&initialized, 1);
        if (initialized)
        {
            plug->WriteProgramState(body);
        }
    }
    plug->UnserializePresets(body, 0);
    EXPECT_TRUE(plug->RecallProgramSlot(9));
    EXPECT_TRUE(plug->RecallProgramSlot(4));
    // Uninitialized slots are numbered in recall order, so slot 9, recalled first, becomes 1 and
    // slot 4 becomes 2.
    EXPECT_EQ(plug->GetPreset(9)->name, "user preset 1");
    EXPECT_EQ(plug->GetPreset(4)->name, "user preset 2");
    // 64 is outside the slots: it is refused and the current slot stays 4.
    EXPECT_FALSE(plug->RecallProgramSlot(64));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 4);
}
} // namespace
