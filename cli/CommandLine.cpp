#include "cli/CommandLine.h"

#include "hostkit/PluginHost.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantrel::host
{

ArgumentReader::ArgumentReader(std::vector<std::string> arguments)
    : mArguments(std::move(arguments))
{
}

bool ArgumentReader::endOfOptions()
{
    if (!mOptionsEnded && !done() && mArguments[mNext] == "--")
    {
        mOptionsEnded = true;
        ++mNext;
        return true;
    }
    return false;
}

bool ArgumentReader::looksLikeOption() const
{
    const std::string& current = mArguments[mNext];
    return !mOptionsEnded && current.size() > 1 && current[0] == '-';
}

bool ArgumentReader::flag(const char* name)
{
    if (!mOptionsEnded && !done() && mArguments[mNext] == name)
    {
        ++mNext;
        return true;
    }
    return false;
}

bool ArgumentReader::option(const char* name, std::string& value)
{
    if (mOptionsEnded || done())
    {
        return false;
    }
    const std::string& current = mArguments[mNext];
    const size_t length = std::strlen(name);
    if (current == name)
    {
        if (mNext + 1 >= mArguments.size())
        {
            mError = std::string("option ") + name + " needs a value";
            ++mNext;
            return true;
        }
        value = mArguments[mNext + 1];
        mNext += 2;
        return true;
    }
    if (current.size() > length && current.compare(0, length, name) == 0 && current[length] == '=')
    {
        value = current.substr(length + 1);
        ++mNext;
        return true;
    }
    return false;
}

std::string ArgumentReader::take()
{
    return mArguments[mNext++];
}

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

bool parseParameterChoice(const std::string& text, ParameterChoice& choice, std::string& error)
{
    // The name may itself hold '=' only if the value follows the last one ("A=B=0.5").
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    {
        error = "--set expects NAME=VALUE or INDEX=VALUE, got '" + text + "'";
        return false;
    }
    choice.parameter = trimmed(text.substr(0, equals));
    choice.value = trimmed(text.substr(equals + 1));
    if (choice.parameter.empty() || choice.value.empty())
    {
        error = "--set expects NAME=VALUE or INDEX=VALUE, got '" + text + "'";
        return false;
    }
    return true;
}

bool applyParameterChoices(PluginHost& host, const std::vector<ParameterChoice>& choices,
                           std::string& error)
{
    for (const ParameterChoice& choice : choices)
    {
        int64_t index = -1;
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
