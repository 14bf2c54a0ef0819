#pragma once
// The standalone program's command line: one table of options, read before anything starts, so
// a mistyped option or a bad value ends the program with a clear message and touches nothing.

#include <string>
#include <vector>

namespace standalone
{
struct StandaloneOptions
{
    std::string clientName; // as JACK shows it; the product's name unless --name
    bool connect = false;
    bool noEditor = false;
    std::string program; // --program: a number or a name, resolved against the bank
    std::string bankFile;
    bool help = false;
    bool version = false;
};

// [main thread] Reads the arguments after the program's name. False with a one-line reason in
// `error` for an unknown option, a missing value, an empty or unusable value, a stray argument.
bool parseStandaloneOptions(const std::vector<std::string>& arguments,
                            const std::string& defaultClientName, StandaloneOptions& options,
                            std::string& error);

// The --help text: every option and what it does.
std::string standaloneUsage(const std::string& programName, const std::string& defaultClientName);

// How --program picks a program of the bank: a number as the program menu numbers them (from
// 0), else an exact name, else the one name equal to it but for letter case. -1 with the
// reason in `error` when none fits.
int resolveProgram(const std::string& choice, const std::vector<std::string>& programNames,
                   std::string& error);
} // namespace standalone
