// `programs`: the number and name of every program of a plug-in, one a line, optionally after
// loading a bank file, so a user can pick one for --program.
#include "cli/Commands.h"
#include "cli/ProgramOptions.h"
#include "hostkit/PluginHost.h"
#include "hostkit/PluginPresets.h"
#include "platform/Text.h"

#include <cstdio>

namespace vantrel::host
{

namespace
{
const char* const kAbout =
    "usage: vantrel-render programs [PLUGIN] [--fxb FILE] [--save-fxb FILE]\n"
    "\n"
    "Prints the number and the name of every program, separated by a tab,\n"
    "one program a line. PLUGIN defaults to ~/.vst/vantrel.so.\n";
// A name as one line of the listing: control characters (line ends, tabs, the escape that
// starts a terminal command, their 8-bit forms), bytes that are not UTF-8 and the backslash
// are written as escapes (\n, \t, \\, \xNN), so each program keeps its one line and nothing
// in a name reaches the terminal as a command. Other characters print as they are.
std::string listedName(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size();)
    {
        const size_t start = i;
        const char32_t c = platform::nextCodePoint(name, i);
        const bool replaced = c == 0xFFFD && name.compare(start, i - start, "\xEF\xBF\xBD") != 0;
        if (c == '\n')
        {
            out += "\\n";
        }
        else if (c == '\t')
        {
            out += "\\t";
        }
        else if (c == '\\')
        {
            out += "\\\\";
        }
        else if (replaced || c < 0x20 || (c >= 0x7F && c < 0xA0))
        {
            for (size_t k = start; k < i; ++k)
            {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x",
                              static_cast<unsigned char>(name[k]));
                out += escaped;
            }
        }
        else
        {
            out.append(name, start, i - start);
        }
    }
    return out;
}
} // namespace

int runPrograms(const std::vector<std::string>& arguments)
{
    std::string path;
    ProgramSelection selection;
    std::string saveBank;
    std::string saveProgram;
    const OptionTable table(
        "programs", kAbout,
        {{
            {"--fxb", "FILE", "list the programs of this bank file instead", text(selection.fxb)},
            {"--save-fxb", "FILE", "also save the bank as a host does (.fxb)", text(saveBank)},
            {"--save-fxp", "FILE", "also save the current program (.fxp)", text(saveProgram)},
        }},
        onePlain(path, "more than one plug-in given"));
    if (const std::optional<int> status = table.read(arguments))
    {
        return *status;
    }
    if (path.empty())
    {
        path = defaultPluginPath();
    }

    PluginHost host;
    if (!host.load(path))
    {
        reportError(host.error());
        return kExitFailure;
    }
    std::string error;
    if (!applyProgramSelection(host, selection, error))
    {
        reportError(error);
        return kExitFailure;
    }
    if ((!saveBank.empty() && !writePresetFile(host, true, saveBank, error)) ||
        (!saveProgram.empty() && !writePresetFile(host, false, saveProgram, error)))
    {
        reportError(error);
        return kExitFailure;
    }
    for (int32_t i = 0; i < host.programCount(); ++i)
    {
        const std::string line = std::to_string(i) + "\t" + listedName(host.programName(i)) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
    return kExitOk;
}

} // namespace vantrel::host
