// vantrel-render: a command-line VST 2.4 host. It lists what a plug-in shows a host, plays
// Standard MIDI Files through an instrument into WAV files, and measures its throughput.
#include "cli/Commands.h"
#include "platform/Console.h"

#include <cstdio>

namespace vantrel::host
{

namespace
{
const char* const kUsage = "usage: vantrel-render COMMAND [OPTIONS]\n"
                           "\n"
                           "commands:\n"
                           "  info [PLUGIN]    identity, parameters and programs of a plug-in\n"
                           "  render ...       play a Standard MIDI File through an instrument "
                           "into a WAV file\n"
                           "  bench [PLUGIN]   throughput of an instrument holding many notes\n"
                           "  programs [PLUGIN]  number and name of every program\n"
                           "  render-programs [PLUGIN] --out FOLDER\n"
                           "                   a short phrase through every program, one WAV "
                           "file each\n"
                           "  validate [PLUGIN] checks a plug-in against what hosts expect\n"
                           "  screenshot PLUGIN OUT.png\n"
                           "                   a picture of a plug-in's editor, as a PNG\n"
                           "\n"
                           "'vantrel-render COMMAND --help' describes each command.\n";
} // namespace

} // namespace vantrel::host

int main(int argc, char** argv)
{
    using namespace vantrel::host;
    platform::useBinaryStandardOutput();
    if (argc < 2)
    {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help")
    {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "info")
    {
        return runInfo(arguments);
    }
    if (command == "render")
    {
        return runRender(arguments);
    }
    if (command == "bench")
    {
        return runBench(arguments);
    }
    if (command == "programs")
    {
        return runPrograms(arguments);
    }
    if (command == "render-programs")
    {
        return runRenderPrograms(arguments);
    }
    if (command == "validate")
    {
        return runValidate(arguments);
    }
    if (command == "screenshot")
    {
        return runScreenshot(arguments);
    }
    reportError("unknown command '" + command + "'");
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
