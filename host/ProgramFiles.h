// Program (.fxp) and bank (.fxb) files as VST 2.4 defines them, for any plug-in: read with
// every length checked against the file, and handed to a loaded plug-in the way a host does
// (chunks through effSetChunk, parameter lists through setParameter). Also the choice of a
// program by number or by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

class ArgumentReader;
class PluginHost;

// Files above this size are refused: far beyond any plug-in's state, and it bounds memory.
constexpr size_t kMaxPresetFileSize = size_t{256} << 20;

enum class PresetKind
{
    ProgramChunk,      // "FPCh": the plug-in's own program state, opaque to the host
    BankChunk,         // "FBCh": the plug-in's own bank state
    ProgramParameters, // "FxCk": one normalised value per parameter
    BankParameters     // "FxBk": one "FxCk" block per program
};

struct PresetProgram
{
    std::string name;
    std::vector<float> values; // normalised, in parameter order
};

struct PresetFile
{
    PresetKind kind = PresetKind::ProgramChunk;
    int32_t uniqueId = 0;
    int32_t pluginVersion = 0;
    int32_t currentProgram = -1;         // banks of format version 2 and later name it; else -1
    std::string name;                    // program files: the program's name
    std::vector<uint8_t> chunk;          // chunk files: the data for effSetChunk
    std::vector<PresetProgram> programs; // parameter files: one (program) or all (bank)

    bool isBank() const
    {
        return kind == PresetKind::BankChunk || kind == PresetKind::BankParameters;
    }
};

// [any thread] Parses the bytes of a whole file; false with the reason in `problem`.
bool parsePresetFile(const uint8_t* data, size_t size, PresetFile& file, std::string& problem);

// [main thread] Reads a file that must be a program (`bank` false) or a bank file; false
// with a message naming the file.
bool readPresetFile(const std::string& path, bool bank, PresetFile& file, std::string& error);

// [main thread] Hands the file's state to the plug-in; false with a message when the file is
// for another plug-in, does not fit it, or the plug-in refuses it. `path` names the file in
// messages.
bool applyPresetFile(PluginHost& host, const PresetFile& file, const std::string& path,
                     std::string& error);

// [main thread] Writes the plug-in's state as a host saves it: the bank (`bank`) or the current
// program, as a chunk file ("FBCh"/"FPCh"); the file appears whole or not at all. False with
// a message when the plug-in keeps no chunks or the file cannot be written.
bool writePresetFile(PluginHost& host, bool bank, const std::string& path, std::string& error);

// [main thread] The program that `text` names: an index, else an exact program name.
bool findProgram(PluginHost& host, const std::string& text, int32_t& index, std::string& error);

// What the user chose with --program, --fxp and --fxb (empty: not chosen).
struct ProgramSelection
{
    std::string program;
    std::string fxp;
    std::string fxb;
};

// [main thread] True when the reader's current argument is one of the three options (consumed;
// a missing value sets the reader's error).
bool takeProgramOption(ArgumentReader& reader, ProgramSelection& selection);

// [main thread] Applies the selection to a loaded plug-in: the bank first, then the program,
// then the program file into it. False with a message on the first failure.
bool applyProgramSelection(PluginHost& host, const ProgramSelection& selection, std::string& error);

// Help lines describing the three options, for the commands' --help texts.
extern const char* const kProgramOptionsHelp;

} // namespace vantrel::host
