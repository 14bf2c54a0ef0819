/*
 * Declares a command's options once, in a table that both reads its arguments and prints its help.
 * The free functions build OptionValue and PlainArguments callbacks that capture references to
 * where values go, so those targets must outlive every parse. The constructor flattens the option
 * groups into one ordered list, which find() searches and help() prints in the same order. read()
 * runs parse(), which walks the arguments once and feeds each value to its option's callback, then
 * either prints the help or reports the error.
 */
#include "cli/OptionTable.h"

#include "cli/Commands.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vantrel::host
{

namespace
{
// Help lines: two spaces, the option and its value, then its text from this column on (or one
// space further when an option is longer).
constexpr size_t kHelpIndent = 2;
constexpr size_t kHelpColumn = 23;
constexpr const char* kSpellingSeparator = ", ";

// The spellings of an option: "-o, --output" is "-o" and "--output".
std::vector<std::string> spellings(const char* names)
{
    std::vector<std::string> result;
    const std::string all = names;
    const size_t separator = std::strlen(kSpellingSeparator);
    // Splits on every ", ", and the loop condition keeps a final piece even when it is empty, so
    // "-o, --output" gives "-o" and "--output", and empty names give one empty spelling.
    for (size_t start = 0; start <= all.size();)
    {
        size_t end = all.find(kSpellingSeparator, start);
        end = end == std::string::npos ? all.size() : end;
        result.push_back(all.substr(start, end - start));
        start = end + separator;
    }
    return result;
}

// The help's left column: the names, then the value name after one space when there is one, as in
// "--rate HZ"; a flag gives its names alone.
std::string label(const Option& option)
{
    return std::string(option.names) + (option.valueName != nullptr ? " " : "") +
           (option.valueName != nullptr ? option.valueName : "");
}

std::string numberText(double value)
{
    return platform::formatFixed(value,
                                 value == static_cast<double>(static_cast<int64_t>(value)) ? 0 : 3);
}
} // namespace

OptionValue text(std::string& target)
{
    return {[&target](const std::string& value, std::string&)
            {
                target = value;
                return true;
            },
            ""};
}

OptionValue flag(bool& target)
{
    return flag([&target] { target = true; });
}

OptionValue flag(std::function<void()> act)
{
    // The text is ignored, since parse refuses a value for an option with no valueName and hands
    // this reader an empty one.
    return {[act = std::move(act)](const std::string&, std::string&)
            {
                act();
                return true;
            },
            ""};
}

OptionValue wholeNumber(int64_t& target, int64_t low, int64_t high, const char* what)
{
    return wholeNumber([&target](int64_t value) { target = value; }, low, high, what);
}

OptionValue wholeNumber(std::function<void(int64_t)> store, int64_t low, int64_t high,
                        const char* what)
{
    // The description the table shows on a refusal: with low 1, high 512 and what "a frame count"
    // it reads "a frame count from 1 to 512", and with kNoUpperBound as high it reads "a frame
    // count from 1 up".
    std::string expected = std::string(what) + " from " + std::to_string(low);
    expected += high == kNoUpperBound ? " up" : " to " + std::to_string(high);
    return {[store = std::move(store), low, high](const std::string& value, std::string&)
            {
                int64_t number = 0;
                // Text that does not parse, or a number outside low..high (both bounds included),
                // is refused without an error text, so parse builds its message from expected;
                // store runs only with an accepted number.
                if (!platform::parseInt(value, number) || number < low || number > high)
                {
                    return false;
                }
                store(number);
                return true;
            },
            expected};
}

OptionValue decimal(double& target, double low, double high, const char* unit, bool aboveLow)
{
    const std::string expected = std::string(unit) + (aboveLow ? " above " : " from ") +
                                 numberText(low) + (aboveLow ? " and up to " : " to ") +
                                 numberText(high);
    return {[&target, low, high, aboveLow](const std::string& value, std::string&)
            {
                // aboveLow makes the lower bound exclusive: with low 0 the text "0" passes number
                // < low but fails number <= low. The expected text then reads, for example,
                // "seconds above 0 and up to 60". target is written only when every test passes.
                double number = 0.0;
                if (!platform::parseDouble(value, number) || number < low ||
                    (aboveLow && number <= low) || number > high)
                {
                    return false;
                }
                target = number;
                return true;
            },
            expected};
}

OptionValue readWith(std::function<bool(const std::string& text)> read, std::string expected)
{
    return {[read = std::move(read)](const std::string& value, std::string&)
            { return read(value); },
            std::move(expected)};
}

OptionValue readWith(std::function<bool(const std::string& text, std::string& error)> read)
{
    return {std::move(read), ""};
}

PlainArguments onePlain(std::string& target, std::string tooMany)
{
    // A second argument is refused only because target is already non-empty, and the message is
    // tooMany as given.
    return [&target, tooMany = std::move(tooMany)](const std::string& argument, std::string& error)
    {
        if (!target.empty())
        {
            error = tooMany;
            return false;
        }
        target = argument;
        return true;
    };
}

PlainArguments allPlain(std::vector<std::string>& targets)
{
    return [&targets](const std::string& argument, std::string&)
    {
        targets.push_back(argument);
        return true;
    };
}

OptionTable::OptionTable(const char* command, const char* about,
                         std::vector<std::vector<Option>> groups, PlainArguments plain,
                         const char* more)
    : mCommand(command), mAbout(about), mPlain(std::move(plain)), mMore(more)
{
    for (std::vector<Option>& group : groups)
    {
        std::move(group.begin(), group.end(), std::back_inserter(mOptions));
    }
}

const Option* OptionTable::find(const std::string& argument, std::string& value,
                                bool& valueGiven) const
{
    for (const Option& option : mOptions)
    {
        for (const std::string& spelling : spellings(option.names))
        {
            if (argument == spelling)
            {
                valueGiven = false;
                return &option;
            }
            // The spelling followed directly by '=' carries an inline value, so "--rate=48000"
            // gives "48000", and "--rate=" gives an empty value that still counts as given.
            if (argument.size() > spelling.size() &&
                argument.compare(0, spelling.size(), spelling) == 0 &&
                argument[spelling.size()] == '=')
            {
                value = argument.substr(spelling.size() + 1);
                valueGiven = true;
                return &option;
            }
        }
    }
    return nullptr;
}

OptionTable::Outcome OptionTable::parse(const std::vector<std::string>& arguments,
                                        std::string& error) const
{
    // Values are stored as each option is read, so when the result is Help or Wrong, the options
    // before that point have already written their targets.
    bool optionsEnded = false;
    for (size_t next = 0; next < arguments.size(); ++next)
    {
        const std::string& argument = arguments[next];
        if (optionsEnded)
        {
            if (!mPlain(argument, error))
            {
                return Outcome::Wrong;
            }
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        // These are checked before the table, so a table option spelled "-h" or "--help" is never
        // matched, except after "--", where they are plain arguments.
        if (argument == "--help" || argument == "-h")
        {
            return Outcome::Help;
        }
        std::string value;
        bool valueGiven = false;
        const Option* option = find(argument, value, valueGiven);
        if (option == nullptr)
        {
            // A lone "-" goes to the plain arguments; any longer argument that starts with '-' and
            // matches nothing is an error.
            if (argument.size() > 1 && argument[0] == '-')
            {
                error = "unknown option '" + argument + "' (see 'vantrel-render " + mCommand +
                        " --help')";
                return Outcome::Wrong;
            }
            if (!mPlain(argument, error))
            {
                return Outcome::Wrong;
            }
            continue;
        }
        const std::string spelling = valueGiven ? argument.substr(0, argument.find('=')) : argument;
        if (option->valueName == nullptr && valueGiven)
        {
            error = "option " + spelling + " takes no value";
            return Outcome::Wrong;
        }
        if (option->valueName != nullptr && !valueGiven)
        {
            if (next + 1 >= arguments.size())
            {
                error = "option " + spelling + " needs a value";
                return Outcome::Wrong;
            }
            // The next argument is taken whatever it looks like, so "--rate --help" stores
            // "--help" as the rate instead of printing the help.
            value = arguments[++next];
        }
        if (!option->value.store(value, error))
        {
            // When a reader refuses without saying why, the table builds the message, for example
            // "--frames expects a frame count from 1 to 512, got 'x'".
            if (error.empty())
            {
                error = spelling + " expects " + option->value.expected + ", got '" + value + "'";
            }
            return Outcome::Wrong;
        }
    }
    return Outcome::Go;
}

std::optional<int> OptionTable::read(const std::vector<std::string>& arguments) const
{
    std::string error;
    // Go returns nothing, so the command goes on; Help prints to stdout and returns kExitOk; Wrong
    // leaves the switch, reports the error prefixed with the command name and returns kExitUsage.
    switch (parse(arguments, error))
    {
    case Outcome::Go:
        return std::nullopt;
    case Outcome::Help:
    {
        const std::string text = help();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return kExitOk;
    }
    case Outcome::Wrong:
        break;
    }
    reportError(std::string(mCommand) + ": " + error);
    return kExitUsage;
}

std::string OptionTable::help() const
{
    std::string out = mAbout;
    if (!mOptions.empty())
    {
        // The column is at least kHelpColumn and moves right so that the longest label keeps one
        // space before its text. A 14-character label needs 2 + 14 + 1 = 17, so the column stays
        // at 23; a 25-character label moves it to 28.
        size_t column = kHelpColumn;
        for (const Option& option : mOptions)
        {
            column = std::max(column, kHelpIndent + label(option).size() + 1);
        }
        out += "\noptions:\n";
        for (const Option& option : mOptions)
        {
            std::string line = std::string(kHelpIndent, ' ') + label(option);
            line.resize(column, ' ');
            const std::string help = option.help;
            // Each '\n'-separated piece gets its own line: the first follows the label, and the
            // rest are indented to the column. An empty help still prints the label's line, and a
            // trailing '\n' adds a line of spaces.
            for (size_t start = 0; start <= help.size();)
            {
                size_t end = help.find('\n', start);
                end = end == std::string::npos ? help.size() : end;
                out += (start == 0 ? line : std::string(column, ' ')) +
                       help.substr(start, end - start) + "\n";
                start = end + 1;
            }
        }
    }
    return out + mMore;
}

} // namespace vantrel::host
