// The choice of programs on the command line: --program (by number or exact name), --fxb and
// --fxp, shared by the commands that play a plug-in.
#pragma once

#include "cli/OptionTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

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

// The three options, for the option tables of the commands that play a plug-in.
std::vector<Option> programOptions(ProgramSelection& selection);

// [main thread] Applies the selection to a loaded plug-in: the bank first, then the program,
// then the program file into it. False with a message on the first failure.
bool applyProgramSelection(PluginHost& host, const ProgramSelection& selection, std::string& error);

} // namespace vantrel::host
