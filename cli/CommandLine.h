// Small, locale-independent helpers shared by the subcommands: reading options and numbers,
// printing numbers, and applying --set choices to a plug-in.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

class PluginHost;

// Walks the arguments of one subcommand. Options take their value as the next argument or
// after '=' ("--rate 48000", "--rate=48000").
class ArgumentReader
{
  public:
    explicit ArgumentReader(std::vector<std::string> arguments);

    bool done() const { return mNext >= mArguments.size(); }
    // The current argument, without consuming it.
    const std::string& peek() const { return mArguments[mNext]; }
    // True (and consumed) when the current argument is this flag.
    bool flag(const char* name);
    // True when the current argument is this option; its value is then consumed into `value`,
    // or error() is set when the value is missing.
    bool option(const char* name, std::string& value);
    // True (and consumed) when the current argument is "--": everything after it is plain.
    bool endOfOptions();
    // True when the current argument is an option we do not know (starts with '-').
    bool looksLikeOption() const;
    // Consumes the current argument as a plain (positional) one.
    std::string take();

    bool failed() const { return !mError.empty(); }
    const std::string& error() const { return mError; }

  private:
    std::vector<std::string> mArguments;
    size_t mNext = 0;
    bool mOptionsEnded = false;
    std::string mError;
};

// Whole-string numbers in the C notation and fixed-point text, whatever the process locale is.
using platform::formatFixed;
using platform::parseDouble;
using platform::parseInt;
using platform::trimmed;

// A comma-separated list of positive integers ("64,1,512").
bool parseIntList(const std::string& text, std::vector<int32_t>& values);

// One --set choice: a parameter named or numbered, and a normalised value or a display text.
struct ParameterChoice
{
    std::string parameter;
    std::string value;
};
bool parseParameterChoice(const std::string& text, ParameterChoice& choice, std::string& error);
// Applies the choices in order; false with a message naming the first that cannot be applied.
bool applyParameterChoices(PluginHost& host, const std::vector<ParameterChoice>& choices,
                           std::string& error);

} // namespace vantrel::host
