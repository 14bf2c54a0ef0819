/*
 * Reads, checks, applies and writes VST program (.fxp) and bank (.fxb) files for the render
 * command. parsePresetFile checks the shared big-endian header, then either copies an opaque chunk
 * or reads each parameter program's floats, checking every count and length against the bytes
 * really present. readPresetFile adds file checks and a size cap, and insists the file's kind
 * matches the option that named it. applyPresetFile matches the plug-in's unique id before
 * changing anything, and writePresetFile saves chunk state through a temporary file renamed into
 * place. applyProgramSelection runs the options in a fixed order: bank, then --program, then
 * program file.
 */
#include "host/ProgramFiles.h"

#include "host/CommandLine.h"
#include "host/FileProblems.h"
#include "host/PluginHost.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vantrel::host
{

// The listed order is also the order of effect: whatever the command line's order, the bank loads
// first, then --program selects, then --fxp fills the selected program.
const char* const kProgramOptionsHelp =
    "  --program N|NAME     program to select, by number or by its exact name\n"
    "  --fxb FILE           load a bank file (.fxb) first\n"
    "  --fxp FILE           load a program file (.fxp) into the selected program\n";

namespace
{
// Header layout shared by program and bank files (big-endian 32-bit fields).
constexpr size_t kMagicOffset = 0;    // "CcnK"
constexpr size_t kKindOffset = 8;     // "FxCk", "FPCh", "FxBk" or "FBCh"
constexpr size_t kFormatOffset = 12;  // format version
constexpr size_t kIdOffset = 16;      // the plug-in's unique id
constexpr size_t kVersionOffset = 20; // the plug-in's version
constexpr size_t kCountOffset = 24;   // parameters (program) or programs (bank)
constexpr size_t kNameOffset = 28;    // program files: 28-byte name field
constexpr size_t kNameSize = 28;
// The same position as the program name field: in a bank file it holds the current program's
// number instead.
constexpr size_t kCurrentOffset = 28;    // bank files from format version 2: current program
// 28 bytes of common header plus the 28-byte name field.
constexpr size_t kProgramHeader = 56;    // a program's values or chunk size start here
constexpr size_t kProgramChunkData = 60; // after the chunk size
// 28 bytes of common header, 4 for the current program and 124 reserved, as writePresetFile lays
// them out.
constexpr size_t kBankHeader = 156;      // a bank's programs or chunk size start here
constexpr size_t kBankChunkData = 160;
constexpr int32_t kCurrentProgramFormat = 2; // bank format version that names the current program
constexpr size_t kFloatSize = 4;

// Most significant byte first: bytes 00 00 01 00 give 256. The cast to int32_t turns values above
// 0x7FFFFFFF negative, which the callers' "< 0" checks refuse.
int32_t bigEndian32(const uint8_t* bytes)
{
    return static_cast<int32_t>((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                                (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]));
}

// The float's bits are copied rather than cast through a pointer; 0x3F800000 reads as 1.0f.
float bigEndianFloat(const uint8_t* bytes)
{
    const auto bits = static_cast<uint32_t>(bigEndian32(bytes));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Compares exactly four bytes; callers make sure those four bytes lie within the data.
bool hasCode(const uint8_t* bytes, const char* code)
{
    return std::memcmp(bytes, code, 4) == 0;
}

// Four-character ids print as their letters when they are printable.
std::string idText(int32_t id)
{
    // An id of 0x41420001 prints as 'AB..': each byte outside printable ASCII becomes a dot.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFFu);
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return "'" + text + "'";
}

// A name field: up to its first zero byte within the field.
std::string nameField(const uint8_t* bytes)
{
    // Stops at 28 bytes when no zero byte appears, so a full field gives a 28-character name.
    size_t length = 0;
    while (length < kNameSize && bytes[length] != 0)
    {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// One "FxCk" block at `offset`: its header and `count` values. Returns the offset past it, or 0.
size_t parseParameterBlock(const uint8_t* data, size_t size, size_t offset, PresetProgram& program,
                           std::string& problem)
{
    // The unsigned subtraction cannot wrap: every caller passes an offset no greater than size,
    // either 0 or an offset this function returned.
    if (size - offset < kProgramHeader)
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
    const int32_t count = bigEndian32(block + kCountOffset);
    // Computed in 64 bits so a huge count cannot overflow. With 100 bytes after the header, a
    // count of 26 needs 104 and is refused.
    if (count < 0 || uint64_t(count) * kFloatSize > size - offset - kProgramHeader)
    {
        problem = "a program inside it claims " + std::to_string(count) +
                  " parameters, more than the file holds";
        return 0;
    }
    program.name = nameField(block + kNameOffset);
    program.values.resize(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i)
    {
        program.values[i] = bigEndianFloat(block + kProgramHeader + i * kFloatSize);
    }
    // The next block's offset; never 0 on success, since a block takes at least 56 bytes.
    return offset + kProgramHeader + size_t(count) * kFloatSize;
}

// The chunk of a chunk file: its size field at `sizeOffset`, its data right after.
bool parseChunk(const uint8_t* data, size_t size, size_t sizeOffset, PresetFile& file,
                std::string& problem)
{
    if (size < sizeOffset + 4)
    {
        problem = "it ends inside its header";
        return false;
    }
    const int32_t length = bigEndian32(data + sizeOffset);
    // The sign check comes first so the size_t comparison is meaningful. A 70-byte program chunk
    // file leaves 10 bytes after the size field, so a length of 12 is refused with that number;
    // bytes after the chunk are ignored.
    if (length < 0 || size_t(length) > size - sizeOffset - 4)
    {
        problem = "its chunk claims " + std::to_string(length) + " bytes, but the file holds " +
                  std::to_string(size - sizeOffset - 4);
        return false;
    }
    file.chunk.assign(data + sizeOffset + 4, data + sizeOffset + 4 + length);
    return true;
}

bool isAllDigits(const std::string& text)
{
    // The empty string is not a number, and a leading sign or space makes the text a name to look
    // for.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void setProgramName(PluginHost& host, const std::string& name)
{
    // An empty name leaves the plug-in's program name as it was.
    if (name.empty())
    {
        return;
    }
    // effSetProgramName takes up to 24 characters plus the terminator by the interface's rule;
    // we pass the whole field (at most 27) in room enough, as hosts commonly do.
    char text[kNameSize + 1] = {};
    // At most 28 bytes into a zeroed 29-byte buffer, so the text always ends in a zero byte.
    std::memcpy(text, name.data(), std::min(name.size(), kNameSize));
    host.dispatch(effSetProgramName, 0, 0, text);
}

bool setParameters(PluginHost& host, const PresetProgram& program, const std::string& path,
                   std::string& error)
{
    // The counts must match exactly; a program with fewer or more values than the plug-in has
    // parameters is refused before any value is set.
    if (int64_t(program.values.size()) != host.parameterCount())
    {
        error = "'" + path + "' holds " + std::to_string(program.values.size()) +
                " parameters a program; the plug-in has " + std::to_string(host.parameterCount());
        return false;
    }
    for (size_t i = 0; i < program.values.size(); ++i)
    {
        // Values are set in index order, and the name only after all of them.
        host.setParameter(static_cast<int32_t>(i), program.values[i]);
    }
    setProgramName(host, program.name);
    return true;
}
} // namespace

bool parsePresetFile(const uint8_t* data, size_t size, PresetFile& file, std::string& problem)
{
    // Cleared first, so nothing from an earlier parse survives; on failure the fields read so far
    // (such as kind) remain.
    file = PresetFile{};
    // 28 bytes cover every field read below before the kind is known, through the count at 24.
    if (size < kNameOffset || !hasCode(data + kMagicOffset, "CcnK"))
    {
        problem = "not a VST program or bank file";
        return false;
    }
    file.uniqueId = bigEndian32(data + kIdOffset);
    file.pluginVersion = bigEndian32(data + kVersionOffset);
    const int32_t format = bigEndian32(data + kFormatOffset);
    const int32_t count = bigEndian32(data + kCountOffset);
    if (hasCode(data + kKindOffset, "FPCh"))
    {
        file.kind = PresetKind::ProgramChunk;
        if (size < kProgramChunkData)
        {
            problem = "it ends inside its header";
            return false;
        }
        file.name = nameField(data + kNameOffset);
        // A program chunk's size field sits at 56, its data from 60.
        return parseChunk(data, size, kProgramHeader, file, problem);
    }
    if (hasCode(data + kKindOffset, "FBCh"))
    {
        file.kind = PresetKind::BankChunk;
        if (size < kBankChunkData)
        {
            problem = "it ends inside its header";
            return false;
        }
        // Format versions below 2 carry no current program, so currentProgram keeps its default.
        if (format >= kCurrentProgramFormat)
        {
            file.currentProgram = bigEndian32(data + kCurrentOffset);
        }
        return parseChunk(data, size, kBankHeader, file, problem);
    }
    if (hasCode(data + kKindOffset, "FxCk"))
    {
        file.kind = PresetKind::ProgramParameters;
        PresetProgram program;
        if (parseParameterBlock(data, size, 0, program, problem) == 0)
        {
            return false;
        }
        file.name = program.name;
        file.programs.push_back(std::move(program));
        return true;
    }
    if (hasCode(data + kKindOffset, "FxBk"))
    {
        file.kind = PresetKind::BankParameters;
        if (size < kBankHeader)
        {
            problem = "it ends inside its header";
            return false;
        }
        // Every program takes at least a header, so the count is bounded by the file's size.
        if (count < 0 || uint64_t(count) > (size - kBankHeader) / kProgramHeader)
        {
            problem = "it claims " + std::to_string(count) + " programs, more than the file holds";
            return false;
        }
        if (format >= kCurrentProgramFormat)
        {
            file.currentProgram = bigEndian32(data + kCurrentOffset);
        }
        size_t offset = kBankHeader;
        // Parameter programs follow each other from offset 156, each block's end being the next
        // one's start.
        for (int32_t p = 0; p < count; ++p)
        {
            PresetProgram program;
            offset = parseParameterBlock(data, size, offset, program, problem);
            if (offset == 0)
            {
                // The problem names the program by its zero-based position in the bank.
                problem = "program " + std::to_string(p) + ": " + problem;
                return false;
            }
            file.programs.push_back(std::move(program));
        }
        return true;
    }
    // The kind bytes are quoted and escaped, so nothing from the file reaches the message raw.
    problem =
        "its kind " + quotedBytes(data + kKindOffset, 4) + " is none of FxCk, FPCh, FxBk, FBCh";
    return false;
}

bool readPresetFile(const std::string& path, bool bank, PresetFile& file, std::string& error)
{
    const char* what = bank ? "bank file" : "program file";
    std::error_code ec;
    const std::filesystem::path location(path);
    // The readability check comes first so a missing file or a folder gets its own reason rather
    // than a size error.
    if (const std::string reason = whyNotReadable(path); !reason.empty())
    {
        error = std::string("cannot read ") + what + " '" + path + "': " + reason;
        return false;
    }
    const auto size = std::filesystem::file_size(location, ec);
    if (ec || size > kMaxPresetFileSize)
    {
        error = std::string("cannot read ") + what + " '" + path +
                "': " + (ec ? ec.message() : "larger than any plug-in state (over 256 MiB)");
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::ifstream stream(location, std::ios::binary);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The byte count is checked too, so a file that shrank between the size query and the read is
    // refused.
    if (!stream || stream.gcount() != static_cast<std::streamsize>(bytes.size()))
    {
        error = std::string("cannot read ") + what + " '" + path + "': reading failed";
        return false;
    }
    std::string problem;
    if (!parsePresetFile(bytes.data(), bytes.size(), file, problem))
    {
        error = std::string("cannot read ") + what + " '" + path + "': " + problem;
        return false;
    }
    // A bank passed to --fxp or a program passed to --fxb is refused, with the option that would
    // take it.
    if (file.isBank() != bank)
    {
        error = "'" + path + "' is a " + (bank ? "program" : "bank") + " file, not a " + what +
                " (use " + (bank ? "--fxp" : "--fxb") + ")";
        return false;
    }
    return true;
}

bool applyPresetFile(PluginHost& host, const PresetFile& file, const std::string& path,
                     std::string& error)
{
    const AEffect& effect = host.effect();
    // The id is compared before the kind is looked at, so a file for another plug-in changes
    // nothing.
    if (file.uniqueId != effect.uniqueID)
    {
        error = "'" + path + "' is for the plug-in with unique id " + idText(file.uniqueId) +
                ", not for this one (" + idText(effect.uniqueID) + ")";
        return false;
    }
    switch (file.kind)
    {
    case PresetKind::ProgramChunk:
    case PresetKind::BankChunk:
    {
        // Chunk files need a plug-in that declares chunk state; otherwise nothing is sent.
        if ((effect.flags & effFlagsProgramChunks) == 0)
        {
            error = "'" + path + "' holds the plug-in's state as a chunk, but the plug-in does " +
                    "not take its state as chunks";
            return false;
        }
        const bool bank = file.kind == PresetKind::BankChunk;
        if (!host.setChunk(bank, file.chunk))
        {
            error = std::string("the plug-in refused the ") + (bank ? "bank" : "program") +
                    " in '" + path + "'";
            return false;
        }
        // Only program chunks carry a name; a bank chunk has none to apply.
        if (!bank)
        {
            setProgramName(host, file.name);
        }
        return true;
    }
    case PresetKind::ProgramParameters:
        return setParameters(host, file.programs.front(), path, error);
    case PresetKind::BankParameters:
    {
        // A bank may hold fewer programs than the plug-in: programs beyond it keep their values.
        // More than the plug-in has is refused before any program changes.
        if (int64_t(file.programs.size()) > host.programCount())
        {
            error = "'" + path + "' holds " + std::to_string(file.programs.size()) +
                    " programs; the plug-in has " + std::to_string(host.programCount());
            return false;
        }
        for (size_t p = 0; p < file.programs.size(); ++p)
        {
            // Each program is selected before its values are set, so they go to that slot.
            host.setProgram(static_cast<int32_t>(p));
            // A mismatch stops the loop, but the programs already written keep their new values.
            if (!setParameters(host, file.programs[p], path, error))
            {
                return false;
            }
        }
        // A current program outside the plug-in's range, or none, selects program 0.
        const bool named = file.currentProgram >= 0 && file.currentProgram < host.programCount();
        host.setProgram(named ? file.currentProgram : 0);
        return true;
    }
    }
    // Reached only for a kind no case above handles.
    return false;
}

bool writePresetFile(PluginHost& host, bool bank, const std::string& path, std::string& error)
{
    // Only chunk state is saved; a plug-in that keeps its state only as parameters gets an error
    // and no file.
    if (!(host.effect().flags & effFlagsProgramChunks))
    {
        error = "the plug-in keeps no state as chunks, so there is nothing to save to " + path;
        return false;
    }
    const std::vector<uint8_t> chunk = host.chunk(bank);
    if (chunk.empty())
    {
        error = "the plug-in gave no " + std::string(bank ? "bank" : "program") + " chunk";
        return false;
    }
    // Header fields are big-endian; the chunk follows unchanged.
    std::vector<uint8_t> file;
    auto put32 = [&file](int32_t value)
    {
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            file.push_back(static_cast<uint8_t>(bits >> shift));
        }
    };
    auto putCode = [&file](const char* code) { file.insert(file.end(), code, code + 4); };
    // 60 bytes before a program chunk, 160 before a bank chunk, matching the offsets the parser
    // reads.
    const size_t headerSize = bank ? kBankChunkData : kProgramChunkData;
    putCode("CcnK");
    put32(static_cast<int32_t>(headerSize + chunk.size()));
    putCode(bank ? "FBCh" : "FPCh");
    // Format 2 for banks, so the current program at offset 28 is read back by parsePresetFile.
    put32(bank ? 2 : 1);
    put32(host.effect().uniqueID);
    put32(static_cast<int32_t>(host.dispatch(effGetVendorVersion)));
    put32(bank ? host.programCount() : host.parameterCount());
    if (bank)
    {
        // The current program, then the 124 reserved zero bytes that bring the header to 156.
        put32(host.currentProgram());
        file.resize(file.size() + 124, 0); // reserved
    }
    else
    {
        const std::string name = host.programName(host.currentProgram());
        uint8_t field[28] = {};
        // At most 27 bytes are copied, so the 28-byte field keeps a terminating zero.
        std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
        file.insert(file.end(), field, field + sizeof field);
    }
    put32(static_cast<int32_t>(chunk.size()));
    file.insert(file.end(), chunk.begin(), chunk.end());

    // Written under another name first, so an existing file at path is replaced only by a complete
    // one.
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        // flush reports the stream's state, so a failed write above also lands here; the partial
        // file is removed.
        if (!out.flush())
        {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code failed;
    // On failure the temporary file is removed and the target is left as it was.
    std::filesystem::rename(temporary, path, failed);
    if (failed)
    {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = "cannot write " + path + ": " + failed.message();
        return false;
    }
    return true;
}

bool findProgram(PluginHost& host, const std::string& text, int32_t& index, std::string& error)
{
    const int32_t count = host.programCount();
    int64_t number = -1;
    // Digits-only text is a program number: "3" selects the fourth program, and a number at or
    // past the count is refused. A program whose name is all digits cannot be chosen by name.
    if (isAllDigits(text) && parseInt(text, number))
    {
        if (number >= count)
        {
            error = "program " + text + " does not exist (the plug-in has " +
                    std::to_string(count) + " programs)";
            return false;
        }
        index = static_cast<int32_t>(number);
        return true;
    }
    // With duplicate names the lowest-numbered program wins.
    for (int32_t i = 0; i < count; ++i)
    {
        if (host.programName(i) == text)
        {
            index = i;
            return true;
        }
    }
    error = "the plug-in has no program named '" + text + "' (see 'vantrel-render programs')";
    return false;
}

bool takeProgramOption(ArgumentReader& reader, ProgramSelection& selection)
{
    // The three options are tried in turn; true when one of them was taken.
    return reader.option("--program", selection.program) || reader.option("--fxp", selection.fxp) ||
           reader.option("--fxb", selection.fxb);
}

bool applyProgramSelection(PluginHost& host, const ProgramSelection& selection, std::string& error)
{
    // Each step stops the selection on failure, but what the earlier steps applied stays applied.
    if (!selection.fxb.empty())
    {
        PresetFile bank;
        if (!readPresetFile(selection.fxb, true, bank, error) ||
            !applyPresetFile(host, bank, selection.fxb, error))
        {
            return false;
        }
    }
    if (!selection.program.empty())
    {
        int32_t index = 0;
        if (!findProgram(host, selection.program, index, error))
        {
            return false;
        }
        host.setProgram(index);
    }
    // Loaded last, into the program --program selected, or into the program current after the
    // bank.
    if (!selection.fxp.empty())
    {
        PresetFile program;
        if (!readPresetFile(selection.fxp, false, program, error) ||
            !applyPresetFile(host, program, selection.fxp, error))
        {
            return false;
        }
    }
    return true;
}

} // namespace vantrel::host
