// vantrel-render: a command-line VST 2.4 host. It lists what a plug-in shows a host, plays
// Standard MIDI Files through an instrument into WAV files, and measures its throughput.
#include "cli/Commands.h"
#include "platform/Console.h"

#include <cstdio>
#include <string>

namespace vantrel::host
{

namespace
{
// The commands, in the order the usage lists them; each has its own file and its own options.
struct Command
{
    const char* name;
    const char* synopsis;
    const char* summary;
    int (*run)(const std::vector<std::string>& arguments);
};
const Command kCommands[] = {
    {"info", "[PLUGIN]", "identity, parameters and programs of a plug-in", runInfo},
    {"render", "...", "play a Standard MIDI File through an instrument into a WAV file", runRender},
    {"bench", "[PLUGIN]", "throughput of an instrument holding many notes", runBench},
    {"programs", "[PLUGIN]", "number and name of every program", runPrograms},
    {"render-programs", "[PLUGIN] --out FOLDER",
     "a short phrase through every program, one WAV file each", runRenderPrograms},
    {"validate", "[PLUGIN]", "checks a plug-in against what hosts expect", runValidate},
    {"screenshot", "PLUGIN OUT.png", "a picture of a plug-in's editor, as a PNG", runScreenshot},
};

// Summaries start in this column, or on a line of their own after a longer command.
constexpr size_t kSummaryColumn = 21;

void printUsage(std::FILE* to)
{
    std::string text = "usage: vantrel-render COMMAND [OPTIONS]\n\ncommands:\n";
    for (const Command& command : kCommands)
    {
        std::string line = std::string("  ") + command.name + " " + command.synopsis;
        line += line.size() + 1 < kSummaryColumn ? std::string(kSummaryColumn - line.size(), ' ')
                                                 : "\n" + std::string(kSummaryColumn, ' ');
        text += line + command.summary + "\n";
    }
    text += "\n'vantrel-render COMMAND --help' describes each command.\n";
    std::fwrite(text.data(), 1, text.size(), to);
}
} // namespace

} // namespace vantrel::host

int main(int argc, char** argv)
{
    using namespace vantrel::host;
    platform::useBinaryStandardOutput();
    if (argc < 2)
    {
        printUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (name == "--help" || name == "-h" || name == "help")
    {
        printUsage(stdout);
        return kExitOk;
    }
    for (const Command& command : kCommands)
    {
        if (name == command.name)
        {
            return command.run(arguments);
        }
    }
    reportError("unknown command '" + name + "'");
    printUsage(stderr);
    return kExitUsage;
}
