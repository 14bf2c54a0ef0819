/*
 * Turns the --program, --fxb and --fxp choices into plug-in state. programOptions binds the three
 * options to a ProgramSelection, and applyProgramSelection later applies the filled selection to a
 * loaded host, using findProgram to turn a number or name into an index.
 */
#include "cli/ProgramOptions.h"

#include "cli/CommandLine.h"
#include "hostkit/PluginHost.h"
#include "hostkit/PluginPresets.h"

#include <algorithm>

namespace vantrel::host
{

namespace
{
bool isAllDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool findProgram(PluginHost& host, const std::string& text, int32_t& index, std::string& error)
{
    const int32_t count = host.programCount();
    int64_t number = -1;
    // Only unsigned decimal digits count as a number, so "-1" or "+2" are looked up as names, as
    // are digits that parseInt refuses. With 8 programs, "7" selects the last one and "8" is
    // refused.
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
    // The name must match exactly, and the first program with that name wins.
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

std::vector<Option> programOptions(ProgramSelection& selection)
{
    return {
        {"--program", "N|NAME", "program to select, by number or by its exact name",
         text(selection.program)},
        {"--fxb", "FILE", "load a bank file (.fxb) first", text(selection.fxb)},
        {"--fxp", "FILE", "load a program file (.fxp) into the selected program",
         text(selection.fxp)},
    };
}

bool applyProgramSelection(PluginHost& host, const ProgramSelection& selection, std::string& error)
{
    // The bank loads first, --program then picks within it, and the .fxp fills whichever program
    // is selected after that; the first failure returns at once and leaves the earlier steps
    // applied.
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
