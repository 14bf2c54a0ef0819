/*
 * Reads and writes VST program and bank files as byte vectors. parsePresetFile checks the magic
 * and the kind code, then fills a PresetFile: chunk kinds go through takeChunk, which keeps every
 * byte after the length field, and parameter kinds go through parseProgramBlock, once for a
 * program file or once per block of a bank. checkDeclaredLengths is a separate, stricter step on a
 * parsed file; it cuts chunks and value lists to their declared lengths and refuses shortfalls.
 * encodePresetFile goes the other way with putCode, putInt32 and putName, and it writes each bank
 * block by encoding a one-program file.
 */
#include "vst2/PresetFile.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace vst2
{

namespace
{
// Header fields shared by program and bank files (big-endian 32-bit values).
constexpr size_t kMagicOffset = 0;    // "CcnK"
constexpr size_t kKindOffset = 8;     // "FxCk", "FPCh", "FxBk" or "FBCh"
constexpr size_t kFormatOffset = 12;  // format version
constexpr size_t kIdOffset = 16;      // the plug-in's unique id
constexpr size_t kVersionOffset = 20; // the plug-in's version
constexpr size_t kCountOffset = 24;   // parameters (program) or programs (bank)
constexpr size_t kNameOffset = 28;    // program files: the name field
constexpr size_t kCurrentOffset = 28; // bank files from format version 2: current program
constexpr size_t kCommonHeader = 28;  // what every kind needs before it can be told apart
// The current-program field at 28 takes 4 bytes, and these 124 reserved bytes follow it: 28 + 4 +
// 124 = 156, which is kBankHeaderSize.
constexpr size_t kBankReservedBytes = 124;
constexpr size_t kFloatSize = 4;

// Big-endian: the bytes 00 00 01 02 give 258. The shifts are done on uint32_t, so a lead byte of
// 0x80 or more cannot overflow, and the final cast turns FF FF FF FF into -1.
int32_t int32At(const uint8_t* bytes)
{
    return static_cast<int32_t>((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                                (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]));
}

// Reuses int32At for the byte order, then copies the bits into a float with memcpy. For example,
// 3F 80 00 00 reads as 1.0f.
float floatAt(const uint8_t* bytes)
{
    const auto bits = static_cast<uint32_t>(int32At(bytes));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Compares four raw bytes with no terminator, so the caller must make sure four bytes are readable
// at `bytes`.
bool hasCode(const uint8_t* bytes, const char* code)
{
    return std::memcmp(bytes, code, 4) == 0;
}

// The name field at `offset` up to its first zero byte; fewer bytes when the file ends early.
std::string nameAt(const uint8_t* data, size_t size, size_t offset)
{
    std::string name;
    // Stops at the 28-byte field, at the end of the data or at a zero byte, whichever comes first,
    // so a field with no terminator still yields at most 28 characters.
    for (size_t i = offset; i < offset + kPresetNameField && i < size && data[i] != 0; ++i)
    {
        name += static_cast<char>(data[i]);
    }
    return name;
}

// Writes the most significant byte first, the inverse of int32At: 258 becomes 00 00 01 02.
void putInt32(std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

void putCode(std::vector<uint8_t>& out, const char* code)
{
    out.insert(out.end(), code, code + 4);
}

// A name fitted into the field: at most 27 bytes and a terminator, cut before a UTF-8
// sequence that would not fit whole.
void putName(std::vector<uint8_t>& out, const std::string& name)
{
    // Example: a name of 26 ASCII bytes followed by "é" (C3 A9) gives length 27. name[27] is A9, a
    // continuation byte, so length drops to 26. name[26] is C3, a lead byte, so the loop stops and
    // the whole character is dropped.
    size_t length = std::min(name.size(), kPresetNameField - 1);
    if (length < name.size())
    {
        while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80)
        {
            --length;
        }
    }
    const size_t start = out.size();
    // The resize zero-fills the field, so at most 27 name bytes are copied and at least one zero
    // terminator always follows them.
    out.resize(start + kPresetNameField, 0);
    std::memcpy(out.data() + start, name.data(), length);
}

// One "FxCk" block at `offset`. `toEnd` takes every value present up to the end of the file
// (a program file); otherwise the declared count bounds the values (a bank's block). Returns
// the offset past the block as declared, or 0 with the reason in `problem`.
size_t parseProgramBlock(const uint8_t* data, size_t size, size_t offset, bool toEnd,
                         PresetProgram& program, std::string& problem)
{
    // Callers keep offset no greater than size, or this unsigned subtraction would wrap. The
    // program-file call passes 0 with size of at least 56, and each bank call passes an offset
    // that an earlier call returned, which never passes the end.
    if (size - offset < kProgramHeaderSize)
    {
        problem = "it ends inside a program's header";
        return 0;
    }
    const uint8_t* block = data + offset;
    if (!hasCode(block + kMagicOffset, "CcnK") || !hasCode(block + kKindOffset, "FxCk"))
    {
        problem = "a program inside it is not a parameter program (\"FxCk\")";
        return 0;
    }
    program.formatVersion = int32At(block + kFormatOffset);
    program.parameterCount = int32At(block + kCountOffset);
    program.name = nameAt(data, size, offset + kNameOffset);
    // Only whole floats count. With 70 bytes from the block's start, (70 - 56) / 4 = 3 values, and
    // the 2 trailing bytes are ignored.
    const size_t present = (size - offset - kProgramHeaderSize) / kFloatSize;
    const size_t declared = program.parameterCount > 0 ? size_t(program.parameterCount) : 0;
    const size_t count = toEnd ? present : std::min(present, declared);
    program.values.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        program.values[i] = floatAt(block + kProgramHeaderSize + i * kFloatSize);
    }
    // The values are filled before this test, so on failure the caller still holds the partial
    // list that was read.
    if (declared > present)
    {
        problem = "a program inside it claims " + std::to_string(program.parameterCount) +
                  " parameters, more than the file holds";
        return 0;
    }
    // The next block starts after the declared count of values, which this test has just shown to
    // be present.
    return offset + kProgramHeaderSize + declared * kFloatSize;
}

void takeChunk(const uint8_t* data, size_t size, size_t lengthOffset, PresetFile& file)
{
    // For a program chunk, lengthOffset is 56: a 60-byte file has the whole field and an empty
    // chunk, while a 59-byte file does not have the field.
    file.headerComplete = size >= lengthOffset + 4;
    file.declaredChunkLength = file.headerComplete ? int32At(data + lengthOffset) : -1;
    const size_t start = lengthOffset + 4;
    if (size > start)
    {
        file.chunk.assign(data + start, data + size);
    }
}
} // namespace

bool parsePresetFile(const uint8_t* data, size_t size, PresetFile& file, std::string& problem)
{
    // Resets the output first, so no field from an earlier parse survives, and a refusal leaves
    // the defaults in place.
    file = PresetFile{};
    problem.clear();
    // Twenty-eight bytes are the least from which the kind and count can be read.
    if (data == nullptr || size < kCommonHeader || !hasCode(data + kMagicOffset, "CcnK"))
    {
        problem = "not a VST program or bank file";
        return false;
    }
    if (size > kMaxPresetFileSize)
    {
        problem = "larger than any plug-in state (over 256 MiB)";
        return false;
    }
    file.formatVersion = int32At(data + kFormatOffset);
    file.uniqueId = int32At(data + kIdOffset);
    file.pluginVersion = int32At(data + kVersionOffset);
    file.count = int32At(data + kCountOffset);
    const uint8_t* kind = data + kKindOffset;
    if (hasCode(kind, "FPCh"))
    {
        file.kind = PresetKind::ProgramChunk;
        file.name = nameAt(data, size, kNameOffset);
        // In a program chunk file the chunk length field sits at 56, right after the common header
        // and the 28-byte name field.
        takeChunk(data, size, kProgramHeaderSize, file);
        return true;
    }
    if (hasCode(kind, "FxCk"))
    {
        file.kind = PresetKind::ProgramParameters;
        PresetProgram program;
        std::string shortBlock;
        // A file between 28 and 55 bytes long still parses, with no values. checkDeclaredLengths
        // later refuses it unless its count is 0.
        if (size < kProgramHeaderSize)
        {
            // The values of a header cut short are simply absent.
            program.formatVersion = file.formatVersion;
            program.parameterCount = file.count;
            program.name = nameAt(data, size, kNameOffset);
        }
        else
        {
            // The problem text is dropped here; a count larger than the file holds shows up again
            // in checkDeclaredLengths, because values.size() is then below parameterCount.
            parseProgramBlock(data, size, 0, true, program, shortBlock);
        }
        file.name = program.name;
        file.programs.push_back(std::move(program));
        return true;
    }
    const bool bankChunk = hasCode(kind, "FBCh");
    if (!bankChunk && !hasCode(kind, "FxBk"))
    {
        problem =
            "its kind " + platform::quotedBytes(kind, 4) + " is none of FxCk, FPCh, FxBk, FBCh";
        return false;
    }
    // The field is read from any bank of at least 32 bytes, whatever its format version.
    if (size >= kCurrentOffset + 4)
    {
        file.currentProgram = int32At(data + kCurrentOffset);
    }
    if (bankChunk)
    {
        file.kind = PresetKind::BankChunk;
        takeChunk(data, size, kBankHeaderSize, file);
        return true;
    }
    file.kind = PresetKind::BankParameters;
    if (size < kBankHeaderSize)
    {
        problem = "it ends inside its header";
        return false;
    }
    // Every program takes at least a header, so the count is bounded by the file's size.
    if (file.count < 0 || uint64_t(file.count) > (size - kBankHeaderSize) / kProgramHeaderSize)
    {
        problem = "it claims " + std::to_string(file.count) + " programs, more than the file holds";
        // Returns true with no programs and the reason set, which leaves the choice to the caller,
        // as with a block that fails.
        return true;
    }
    size_t offset = kBankHeaderSize;
    for (int32_t p = 0; p < file.count; ++p)
    {
        PresetProgram program;
        std::string blockProblem;
        // On failure, the programs read so far stay in the list, and the failing block is not
        // added.
        offset = parseProgramBlock(data, size, offset, false, program, blockProblem);
        if (offset == 0)
        {
            problem = "program " + std::to_string(p) + ": " + blockProblem;
            return true;
        }
        file.programs.push_back(std::move(program));
    }
    return true;
}

bool checkDeclaredLengths(PresetFile& file, std::string& problem)
{
    if (file.hasChunk())
    {
        if (!file.headerComplete)
        {
            problem = "it ends inside its header";
            return false;
        }
        // Refuses a negative declared length and any length longer than the bytes held; the -1
        // that takeChunk sets for a missing field never gets this far.
        if (file.declaredChunkLength < 0 ||
            uint64_t(file.declaredChunkLength) > uint64_t(file.chunk.size()))
        {
            problem = "its chunk claims " + std::to_string(file.declaredChunkLength) +
                      " bytes, but the file holds " + std::to_string(file.chunk.size());
            return false;
        }
        // Drops trailing bytes: a declared 100 bytes with 1100 held keeps the first 100.
        file.chunk.resize(size_t(file.declaredChunkLength));
        return true;
    }
    // A bank is complete only if every declared block was read; parsePresetFile stops early on the
    // first bad block.
    if (file.kind == PresetKind::BankParameters &&
        (file.count < 0 || file.programs.size() != size_t(file.count)))
    {
        problem = "it claims " + std::to_string(file.count) + " programs, more than the file holds";
        return false;
    }
    for (size_t p = 0; p < file.programs.size(); ++p)
    {
        PresetProgram& program = file.programs[p];
        if (program.parameterCount < 0 || program.values.size() < size_t(program.parameterCount))
        {
            problem = (file.isBank() ? "program " + std::to_string(p) + ": " : std::string()) +
                      "a program inside it claims " + std::to_string(program.parameterCount) +
                      " parameters, more than the file holds";
            return false;
        }
        // Trims extra values; a program file read to its end with 10 values but a parameterCount
        // of 8 keeps 8.
        program.values.resize(size_t(program.parameterCount));
    }
    return true;
}

// The format version fields are always the constants kProgramFormatVersion and kBankFormatVersion,
// never file.formatVersion.
std::vector<uint8_t> encodePresetFile(const PresetFile& file)
{
    std::vector<uint8_t> out;
    auto header = [&](const char* kind, int32_t format, int32_t count, size_t bodySize)
    {
        putCode(out, "CcnK");
        // The length field holds the whole file's length, its first eight bytes included.
        putInt32(out, static_cast<int32_t>(bodySize));
        putCode(out, kind);
        putInt32(out, format);
        putInt32(out, file.uniqueId);
        putInt32(out, file.pluginVersion);
        putInt32(out, count);
    };
    auto putValues = [&](const PresetProgram& program)
    {
        for (float value : program.values)
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            putInt32(out, static_cast<int32_t>(bits));
        }
    };
    switch (file.kind)
    {
    case PresetKind::ProgramChunk:
        // The count field is copied from file.count; the name field follows, and then the length
        // field at 56.
        header("FPCh", kProgramFormatVersion, file.count, kProgramChunkOffset + file.chunk.size());
        putName(out, file.name);
        putInt32(out, static_cast<int32_t>(file.chunk.size()));
        out.insert(out.end(), file.chunk.begin(), file.chunk.end());
        break;
    case PresetKind::BankChunk:
        // After the current program, 124 zero bytes bring the chunk length field to 156.
        header("FBCh", kBankFormatVersion, file.count, kBankChunkOffset + file.chunk.size());
        putInt32(out, file.currentProgram);
        out.resize(out.size() + kBankReservedBytes, 0);
        putInt32(out, static_cast<int32_t>(file.chunk.size()));
        out.insert(out.end(), file.chunk.begin(), file.chunk.end());
        break;
    case PresetKind::ProgramParameters:
    {
        // A file with no programs encodes as a header with zero values.
        const PresetProgram empty;
        const PresetProgram& program = file.programs.empty() ? empty : file.programs.front();
        // The count is written as values.size(), so a program's parameterCount does not reach the
        // output.
        header("FxCk", kProgramFormatVersion, static_cast<int32_t>(program.values.size()),
               kProgramHeaderSize + program.values.size() * kFloatSize);
        putName(out, file.name.empty() ? program.name : file.name);
        putValues(program);
        break;
    }
    case PresetKind::BankParameters:
    {
        // Example: two programs of 3 values each give 156 + 2 × (56 + 12) = 292.
        size_t body = kBankHeaderSize;
        for (const PresetProgram& program : file.programs)
        {
            body += kProgramHeaderSize + program.values.size() * kFloatSize;
        }
        header("FxBk", kBankFormatVersion, static_cast<int32_t>(file.programs.size()), body);
        putInt32(out, file.currentProgram);
        out.resize(out.size() + kBankReservedBytes, 0);
        for (const PresetProgram& program : file.programs)
        {
            // Each block is encoded as a one-program file with an empty file name, so its name
            // comes from program.name.
            PresetFile block;
            block.kind = PresetKind::ProgramParameters;
            block.uniqueId = file.uniqueId;
            block.pluginVersion = file.pluginVersion;
            block.programs.push_back(program);
            const std::vector<uint8_t> bytes = encodePresetFile(block);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        break;
    }
    }
    return out;
}

// Takes the bytes most significant first. Any byte outside 0x20 to 0x7E becomes a dot, whether
// char is signed or not, so 0x41420001 gives "AB..".
std::string fourCharacterText(int32_t id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFFu);
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

} // namespace vst2
