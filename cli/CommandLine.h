// Small, locale-independent helpers shared by the subcommands: reading and printing numbers,
// and reading --set choices and applying them to a plug-in. The options themselves are read
// through each command's OptionTable.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::host
{

class PluginHost;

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
// "NAME=VALUE" or "INDEX=VALUE"; false when either side is empty.
bool parseParameterChoice(const std::string& text, ParameterChoice& choice);
// Applies the choices in order; false with a message naming the first that cannot be applied.
bool applyParameterChoices(PluginHost& host, const std::vector<ParameterChoice>& choices,
                           std::string& error);

} // namespace vantrel::host
