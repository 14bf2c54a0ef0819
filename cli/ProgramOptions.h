// The choice of programs on the command line: --program (by number or exact name), --fxb and
// --fxp, shared by the commands that play a plug-in.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::host
{

class ArgumentReader;
class PluginHost;

// What the user chose with --program, --fxp and --fxb (empty: not chosen).
struct ProgramSelection
{
    std::string program;
    std::string fxp;
    std::string fxb;
};

// [main thread] The program that `text` names: an index, else an exact program name.
bool findProgram(PluginHost& host, const std::string& text, int32_t& index, std::string& error);

// [main thread] True when the reader's current argument is one of the three options (consumed;
// a missing value sets the reader's error).
bool takeProgramOption(ArgumentReader& reader, ProgramSelection& selection);

// [main thread] Applies the selection to a loaded plug-in: the bank first, then the program,
// then the program file into it. False with a message on the first failure.
bool applyProgramSelection(PluginHost& host, const ProgramSelection& selection, std::string& error);

// Help lines describing the three options, for the commands' --help texts.
extern const char* const kProgramOptionsHelp;

} // namespace vantrel::host
