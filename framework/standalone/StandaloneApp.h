#pragma once
// The standalone program around a plug-in: the command line, the plug-in's saved state, the
// JACK client, the window, and quitting in order. The entry file of the product says which
// plug-in it runs; everything else is here.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IPlugBase;

namespace standalone
{
struct StandaloneProduct
{
    // The product's name: the JACK client's default name and the window's title.
    std::string name;
    // Its version, as --version shows it.
    std::string version;
    // [main thread] Makes the plug-in, after the command line was found good.
    std::function<std::unique_ptr<IPlugBase>()> create;
    // [main thread] The file that keeps the bank and the current program between sessions.
    std::function<std::string(IPlugBase&)> stateFile;
};

// Exit statuses: 0 a clean quit (a signal, the window closed, --help); these otherwise.
constexpr int kExitFailure = 1; // no JACK server, the server lost, no window, a file unwritable
constexpr int kExitUsage = 2;   // the command line (an option, the bank file, the program)

// [main thread] Runs the program until it is asked to quit; the exit status.
int runStandalone(const std::vector<std::string>& arguments, const StandaloneProduct& product);
} // namespace standalone
