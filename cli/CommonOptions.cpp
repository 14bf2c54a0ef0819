/*
 * Builds the option-table entries that several commands share. Each entry captures a reference to
 * the caller's variable and writes into it while the table reads the arguments, so those variables
 * must outlive the reading.
 */
#include "cli/CommonOptions.h"

#include <utility>

namespace vantrel::host
{

Option rateOption(int64_t& rate)
{
    return {"--rate", "HZ", "sample rate (default 48000)",
            wholeNumber(rate, 1, kMaxRate, "a whole number of hertz")};
}

Option blockOption(int64_t& block)
{
    // Wraps the reference in a setter so both overloads build the same entry; the lambda holds
    // block by reference.
    return blockOption([&block](int64_t value) { block = value; });
}

Option blockOption(std::function<void(int64_t)> store)
{
    return {"--block", "N", "frames per block (default 512)",
            wholeNumber(std::move(store), 1, kMaxBlock, "a frame count")};
}

Option formatOption(SampleFormat& format)
{
    return {"--format", "F", "pcm16, pcm24, float32 (default) or float64",
            readWith([&format](const std::string& text) { return parseSampleFormat(text, format); },
                     "pcm16, pcm24, float32 or float64")};
}

std::vector<Option> precisionOptions(Precision& precision)
{
    // Both flags write the same variable, so whichever of --double and --float is read last
    // decides the precision.
    return {
        {"--double", nullptr, "process in double precision (refused if the plug-in cannot)",
         flag([&precision] { precision = Precision::Double; })},
        {"--float", nullptr,
         "process in single precision\n(default: double when the plug-in offers it, else single)",
         flag([&precision] { precision = Precision::Single; })},
    };
}

OptionValue parameterChoice(std::vector<ParameterChoice>& choices)
{
    return readWith(
        [&choices](const std::string& text)
        {
            // A malformed choice is rejected and adds nothing; accepted choices keep their
            // command-line order, which applyParameterChoices follows.
            ParameterChoice choice;
            if (!parseParameterChoice(text, choice))
            {
                return false;
            }
            choices.push_back(choice);
            return true;
        },
        "NAME=VALUE or INDEX=VALUE");
}

} // namespace vantrel::host
