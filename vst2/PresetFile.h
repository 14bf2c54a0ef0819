// Program (.fxp) and bank (.fxb) files as VST 2.4 defines them: bytes in, records out, and
// records in, bytes out. No I/O here; the plug-in framework and the host tools both read and
// write through this one codec. Headers are big-endian; a chunk is opaque bytes.
//
// Reading records everything the file says, including what a reader may choose to ignore
// (the chunk length field, parameter counts), so that a host can insist on the declared
// lengths while a plug-in takes its chunk to the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vst2
{

// Files above this size are refused: far beyond any plug-in's state, and it bounds memory.
constexpr size_t kMaxPresetFileSize = size_t{256} << 20;
// The name field of a program file and of each program block: 27 bytes and a terminator.
constexpr size_t kPresetNameField = 28;
// Format versions: 1 for programs; banks of version 2 also name their current program.
constexpr int32_t kProgramFormatVersion = 1;
constexpr int32_t kBankFormatVersion = 2;
// Header sizes: a program's values or chunk length start at 56, its chunk data at 60; a bank's
// programs or chunk length start at 156 (after 124 reserved bytes), its chunk data at 160.
constexpr size_t kProgramHeaderSize = 56;
constexpr size_t kProgramChunkOffset = 60;
constexpr size_t kBankHeaderSize = 156;
constexpr size_t kBankChunkOffset = 160;

enum class PresetKind
{
    ProgramChunk,      // "FPCh": the plug-in's own program state, opaque to the host
    BankChunk,         // "FBCh": the plug-in's own bank state
    ProgramParameters, // "FxCk": one normalised value per parameter
    BankParameters     // "FxBk": one "FxCk" block per program
};

// One "FxCk" program: in a program file, or one block of a parameter bank.
struct PresetProgram
{
    int32_t formatVersion = kProgramFormatVersion;
    int32_t parameterCount = 0; // as the header declares it
    std::string name;           // the name field up to its first zero byte
    std::vector<float> values;  // normalised; at most parameterCount, fewer when the file ends
};

struct PresetFile
{
    PresetKind kind = PresetKind::ProgramChunk;
    int32_t formatVersion = kProgramFormatVersion;
    int32_t uniqueId = 0;
    int32_t pluginVersion = 0; // major * 10000 + minor * 100 + patch, by custom
    int32_t count = 0;         // parameters (program files) or programs (bank files)
    // Bank files: the current-program field, meaningful from format version 2 (older banks
    // keep reserved zeros there).
    int32_t currentProgram = -1;
    std::string name; // program files: the program's name
    // Chunk files: every byte from the chunk data's offset to the end of the file, and the
    // length the header declares for it.
    std::vector<uint8_t> chunk;
    int64_t declaredChunkLength = 0;
    bool headerComplete = true; // false when the file ends before its chunk length field
    // Parameter files: the program (program file) or the blocks read in order (bank file).
    std::vector<PresetProgram> programs;

    bool isBank() const
    {
        return kind == PresetKind::BankChunk || kind == PresetKind::BankParameters;
    }
    bool hasChunk() const
    {
        return kind == PresetKind::ProgramChunk || kind == PresetKind::BankChunk;
    }
};

// [any thread] Reads a file's bytes. Refuses (false, the reason in `problem`) what no reader
// can use: not a preset file, a kind it does not know, a header cut short. A parameter bank's
// blocks are read while they are whole "FxCk" blocks; the first that is not ends the list, with
// the reason in `problem` though the result is true, so a reader decides how strict to be.
bool parsePresetFile(const uint8_t* data, size_t size, PresetFile& file, std::string& problem);

// [any thread] What a strict reader also asks: the declared chunk length present in the file
// (the chunk is then cut to it), every parameter list complete, every bank block read. False
// with the reason in `problem`.
bool checkDeclaredLengths(PresetFile& file, std::string& problem);

// [any thread] The bytes of a file holding `file`. Chunk files declare the chunk's length;
// banks are written in format version 2 with their current program; names longer than the
// field are cut before a UTF-8 character that would not fit whole.
std::vector<uint8_t> encodePresetFile(const PresetFile& file);

// [any thread] A four-character code as its letters, dots for bytes that do not print.
std::string fourCharacterText(int32_t id);

} // namespace vst2
