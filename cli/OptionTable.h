// A command's options, declared once: each option's spellings, the name of its value, its help
// text and how its value is read and stored. The same table reads the command line and prints
// --help, so the options a command takes and the ones its help describes cannot drift apart.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::host
{

// How an option's value is read and where it goes. `store` takes the value's text (empty for a
// flag) and answers false when the text does not fit; it may say why in `error`, otherwise the
// table says "NAME expects EXPECTED, got 'TEXT'".
struct OptionValue
{
    std::function<bool(const std::string& text, std::string& error)> store;
    std::string expected;
};

struct Option
{
    // Every spelling, as the help shows them: "--rate", "-o, --output".
    const char* names;
    // What the help calls the value ("HZ"); nullptr for a flag, which takes none.
    const char* valueName;
    // The help text; each '\n' starts a line of its own under the first.
    const char* help;
    OptionValue value;
};

// What a command does with its plain (positional) arguments: `take` stores one, or answers false
// with a message (one too many).
using PlainArguments = std::function<bool(const std::string& argument, std::string& error)>;

// ---- value readers: each binds an option to where its value goes ----------------------------

// Any text, as given.
OptionValue text(std::string& target);
// A flag sets `target`; `act` runs a flag's small setter.
OptionValue flag(bool& target);
OptionValue flag(std::function<void()> act);
// A whole number from `low` to `high`, described as `what` ("a frame count from 1 to 512").
constexpr int64_t kNoUpperBound = std::numeric_limits<int64_t>::max();
OptionValue wholeNumber(int64_t& target, int64_t low, int64_t high,
                        const char* what = "a whole number");
OptionValue wholeNumber(std::function<void(int64_t)> store, int64_t low, int64_t high,
                        const char* what = "a whole number");
// A decimal number from `low` (included, or excluded when `aboveLow`) to `high`, in `unit`
// ("seconds from 0 to 60").
OptionValue decimal(double& target, double low, double high, const char* unit,
                    bool aboveLow = false);
// Anything else: `read` stores the text or answers false; `expected` describes what it takes.
OptionValue readWith(std::function<bool(const std::string& text)> read, std::string expected);
// The same where a refusal has its own message.
OptionValue readWith(std::function<bool(const std::string& text, std::string& error)> read);

// Plain arguments: at most one (`tooMany` when more are given), or any number.
PlainArguments onePlain(std::string& target, std::string tooMany);
PlainArguments allPlain(std::vector<std::string>& targets);

class OptionTable
{
  public:
    // `command` names the subcommand in messages; `about` opens the help (usage line and what
    // the command does), `more` follows the options. Groups of options are listed in order
    // (commands share some groups).
    OptionTable(const char* command, const char* about, std::vector<std::vector<Option>> groups,
                PlainArguments plain, const char* more = "");

    enum class Outcome
    {
        Go,   // everything read and stored
        Help, // --help or -h asked for the help
        Wrong // `error` says what is wrong
    };
    // [main thread] Reads the arguments in order. Options take their value as the next
    // argument or after '=' ("--rate 48000", "--rate=48000"); after "--" every argument is
    // plain. Stops at the first mistake or at --help.
    Outcome parse(const std::vector<std::string>& arguments, std::string& error) const;

    // [main thread] parse(), then the help printed or the mistake reported: the status the
    // command leaves with (0 after the help, 2 after a mistake), or nothing to go on.
    std::optional<int> read(const std::vector<std::string>& arguments) const;

    // The help text: `about`, then every option with its value name and help, then `more`.
    std::string help() const;

  private:
    const Option* find(const std::string& argument, std::string& value, bool& valueGiven) const;

    const char* mCommand;
    const char* mAbout;
    std::vector<Option> mOptions;
    PlainArguments mPlain;
    const char* mMore;
};

} // namespace vantrel::host
