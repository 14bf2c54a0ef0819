/*
 * Reads comma-separated lists of positive integers and NAME=VALUE choices, and applies a list of
 * choices to a loaded plug-in. parseParameterChoice only splits and trims the text; whether the
 * parameter exists and whether the value fits is decided later by applyParameterChoices, against a
 * live PluginHost.
 */
#include "cli/CommandLine.h"

#include "hostkit/PluginHost.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantrel::host
{

// Splits at each comma, so "64,1,512" yields 64, 1 and 512; start then becomes 9, past the length
// of 8, and the loop stops. Each piece must be a whole number from 1 to INT32_MAX. The list is
// cleared first, so after a failure it holds the pieces read before the bad one.
bool parseIntList(const std::string& text, std::vector<int32_t>& values)
{
    values.clear();
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        int64_t value = 0;
        if (!parseInt(text.substr(start, end - start), value) || value < 1 || value > INT32_MAX)
        {
            return false;
        }
        values.push_back(static_cast<int32_t>(value));
        start = end + 1;
    }
    return !values.empty();
}

bool parseParameterChoice(const std::string& text, ParameterChoice& choice)
{
    // The name may itself hold '=' only if the value follows the last one ("A=B=0.5").
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos)
    {
        return false;
    }
    choice.parameter = trimmed(text.substr(0, equals));
    choice.value = trimmed(text.substr(equals + 1));
    return !choice.parameter.empty() && !choice.value.empty();
}

bool applyParameterChoices(PluginHost& host, const std::vector<ParameterChoice>& choices,
                           std::string& error)
{
    for (const ParameterChoice& choice : choices)
    {
        int64_t index = -1;
        // Text that reads as an integer is always taken as an index, so a parameter whose name is
        // itself a number can only be reached by its index.
        if (!parseInt(choice.parameter, index))
        {
            index = host.findParameter(choice.parameter);
            if (index < 0)
            {
                error = "the plug-in has no parameter named '" + choice.parameter + "'";
                return false;
            }
        }
        else if (index < 0 || index >= host.parameterCount())
        {
            error = "parameter index " + choice.parameter + " is out of range (the plug-in has " +
                    std::to_string(host.parameterCount()) + " parameters)";
            return false;
        }
        const auto parameterIndex = static_cast<int32_t>(index);
        double normalised = 0.0;
        // A value that reads as a number is always taken as normalised, never as display text.
        // Choices before a failing one stay applied.
        if (parseDouble(choice.value, normalised))
        {
            if (normalised < 0.0 || normalised > 1.0)
            {
                error = "value " + choice.value + " for '" + choice.parameter +
                        "' is outside the normalised range 0 to 1";
                return false;
            }
            host.setParameter(parameterIndex, static_cast<float>(normalised));
        }
        else if (!host.setParameterByDisplay(parameterIndex, choice.value))
        {
            error = "parameter '" + choice.parameter + "' shows no value '" + choice.value + "'";
            return false;
        }
    }
    return true;
}

} // namespace vantrel::host
