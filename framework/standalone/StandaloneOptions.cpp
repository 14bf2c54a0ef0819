/*
 * Parses the standalone program's command line against one table of options, builds the --help
 * text from that same table, and picks a program of the bank for --program. Each table row pairs
 * an option's name with whether it takes a value, its help text and an apply function.
 * parseStandaloneOptions finds the row, takes the value from after '=' or from the next argument,
 * and lets the row's function check and store it. standaloneUsage walks the rows in table order,
 * so adding a row adds both the option and its help. resolveProgram works apart from the parsing,
 * on the bank's program names.
 */
#include "framework/standalone/StandaloneOptions.h"

#include <cctype>
#include <cstdint>

#include "platform/Text.h"

namespace standalone
{
namespace
{
// What an option does with the command line.
enum class Takes
{
    Nothing,
    Value
};

// One row of the option table; the parser and the help text both read it.
struct OptionSpec
{
    // Matched exactly against the part of an argument before any '='.
    const char* name;
    Takes takes;
    // Shown after the name in the help text and in the missing-value message; null for options
    // that take no value.
    const char* valueName;
    const char* help;
    // Stores the option (and its value) into the options; false with the reason.
    bool (*apply)(StandaloneOptions& options, const std::string& value, std::string& error);
};

// JACK joins client and port names with ':', and its own limit on a client name is 63 bytes.
constexpr size_t kMaxClientName = 63;

// A client name must be 1 to 63 bytes, with no ':' and no control characters (below 0x20, or
// 0x7f); it is checked before it is stored, so a refused name leaves the default in place.
bool applyName(StandaloneOptions& options, const std::string& value, std::string& error)
{
    if (value.empty() || value.size() > kMaxClientName)
    {
        error = "--name takes a JACK client name of 1 to 63 characters";
        return false;
    }
    for (const unsigned char c : value)
    {
        // The bytes are read as unsigned, so bytes of 0x80 and above (such as UTF-8) pass, and
        // only ASCII controls are refused.
        if (c == ':' || c < 0x20 || c == 0x7f)
        {
            error = "--name: a JACK client name holds no ':' and no control characters";
            return false;
        }
    }
    options.clientName = value;
    return true;
}

bool applyConnect(StandaloneOptions& options, const std::string&, std::string&)
{
    options.connect = true;
    return true;
}

bool applyNoEditor(StandaloneOptions& options, const std::string&, std::string&)
{
    options.noEditor = true;
    return true;
}

bool applyProgram(StandaloneOptions& options, const std::string& value, std::string& error)
{
    // Only a value of nothing but blanks is refused here; whether it names a real program is
    // decided later by resolveProgram.
    if (platform::trimmed(value).empty())
    {
        error = "--program takes a program number or a program name";
        return false;
    }
    options.program = value;
    return true;
}

bool applyBank(StandaloneOptions& options, const std::string& value, std::string& error)
{
    // The path is kept as given; whether the file exists or is a bank is left to the loading.
    if (value.empty())
    {
        error = "--bank takes the path of a bank file (.fxb)";
        return false;
    }
    options.bankFile = value;
    return true;
}

bool applyHelp(StandaloneOptions& options, const std::string&, std::string&)
{
    options.help = true;
    return true;
}

bool applyVersion(StandaloneOptions& options, const std::string&, std::string&)
{
    options.version = true;
    return true;
}

// Table order is the order of the help text; a "%s" in a help string is replaced by the default
// client name.
const OptionSpec kOptions[] = {
    {"--name", Takes::Value, "NAME",
     "Name of the JACK client and so of its ports (default \"%s\"). If a client of that name "
     "is running already, JACK adds a number.",
     applyName},
    {"--connect", Takes::Nothing, nullptr,
     "Connect the two outputs to the system's playback ports and every physical MIDI source "
     "to the MIDI input. Without it nothing is connected: a patchbay does that.",
     applyConnect},
    {"--no-editor", Takes::Nothing, nullptr,
     "Run without the window, on a machine with no display or in a script; quit with Ctrl+C "
     "(SIGINT) or SIGTERM.",
     applyNoEditor},
    {"--program", Takes::Value, "N|NAME",
     "Start with program number N (counted from 0, as the program menu numbers them) or with "
     "the program named NAME (letter case matters only when two names differ in it alone).",
     applyProgram},
    {"--bank", Takes::Value, "FILE.fxb",
     "Load this bank file at start, in place of the bank kept from the last session.", applyBank},
    {"--help", Takes::Nothing, nullptr, "Show this text and quit.", applyHelp},
    {"--version", Takes::Nothing, nullptr, "Show the version and quit.", applyVersion},
};

// Lowers ASCII letters byte by byte through the C locale's tolower; other bytes stay as they are.
std::string lowerCase(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// One option's help text, with the default client name in place of "%s".
std::string expand(const char* pattern, const std::string& clientName)
{
    std::string out = pattern;
    // Only the first "%s" is replaced; a help string without one is returned unchanged.
    const size_t at = out.find("%s");
    if (at != std::string::npos)
    {
        out.replace(at, 2, clientName);
    }
    return out;
}

// Words wrapped to lines of at most `width` characters, each indented by `indent` spaces.
std::string wrapped(const std::string& text, size_t indent, size_t width)
{
    // Words are split at single spaces, so a double space yields an empty word and survives as two
    // spaces within a line.
    std::string out;
    std::string line;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        // A word goes to a new line when the line plus one space plus the word would pass the
        // width. With indent 6 and width 79, a 70-character line and a 3-character word make 80,
        // so the line is flushed first. A word alone on a line is never split, even when it is
        // wider than the width.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width)
        {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Stepping past the space; after the last word this passes the end and ends the loop.
        start = end + 1;
    }
    if (!line.empty())
    {
        out += std::string(indent, ' ') + line + "\n";
    }
    return out;
}
} // namespace

// The first argument that fails stops the parse; the options then hold whatever was stored before
// it.
bool parseStandaloneOptions(const std::vector<std::string>& arguments,
                            const std::string& defaultClientName, StandaloneOptions& options,
                            std::string& error)
{
    // Starting from defaults means nothing from an earlier call survives.
    options = StandaloneOptions{};
    options.clientName = defaultClientName;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // Only the first '=' splits, so in "--name=a=b" the value is "a=b".
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : kOptions)
        {
            if (name == candidate.name)
            {
                spec = &candidate;
            }
        }
        if (spec == nullptr)
        {
            // An argument starting with '-' is taken as a mistyped option, reported by its name
            // without the value. Anything else is a stray word, since the program takes no
            // positional arguments.
            error = argument.rfind("-", 0) == 0
                        ? "unknown option \"" + name + "\" (vantrel --help lists the options)"
                        : "unexpected argument \"" + argument +
                              "\": every setting is an option (vantrel --help lists them)";
            return false;
        }
        std::string value;
        if (spec->takes == Takes::Value)
        {
            if (equals != std::string::npos)
            {
                value = argument.substr(equals + 1);
            }
            else if (i + 1 < arguments.size())
            {
                // The next argument is taken as the value even when it starts with '-'. For
                // example, "--program -1" gives "-1", which resolveProgram then refuses as out of
                // range.
                value = arguments[++i];
            }
            else
            {
                error = std::string(spec->name) + " needs a value: " + spec->name + " " +
                        spec->valueName;
                return false;
            }
        }
        else if (equals != std::string::npos)
        {
            // A flag written as "--connect=yes" is refused rather than the value being ignored.
            error = std::string(spec->name) + " takes no value";
            return false;
        }
        // The row's function sets `error` itself when it refuses.
        if (!spec->apply(options, value, error))
        {
            return false;
        }
    }
    return true;
}

std::string standaloneUsage(const std::string& programName, const std::string& defaultClientName)
{
    constexpr size_t kWidth = 79;
    constexpr size_t kIndent = 6;
    std::string out = "Usage: " + programName + " [OPTION]...\n\n";
    out += wrapped("Plays Vantrel as a JACK program: one MIDI input, two audio outputs and two "
                   "audio inputs (what \"Res Mix\" mixes into the effect path), with the panel "
                   "in its own window. A JACK server must be running (jackd, or PipeWire's "
                   "JACK layer); this program never starts one. The bank and the current "
                   "program are kept in the settings folder beside vantrel.ini and come back "
                   "at the next start.",
                   0, kWidth);
    out += "\nOptions:\n";
    for (const OptionSpec& spec : kOptions)
    {
        out += "  " + std::string(spec.name);
        if (spec.valueName != nullptr)
        {
            out += " " + std::string(spec.valueName);
        }
        // The help text is wrapped and indented 6 under the option line; the option line itself is
        // never wrapped.
        out += "\n" + wrapped(expand(spec.help, defaultClientName), kIndent, kWidth);
    }
    out += "\nAn option's value may also follow an equals sign: --name=Lead.\n";
    return out;
}

// The choice is tried in three steps, and the first step that decides wins.
int resolveProgram(const std::string& choice, const std::vector<std::string>& programNames,
                   std::string& error)
{
    const int count = static_cast<int>(programNames.size());
    int64_t number = 0;
    // Text that parses as an integer, once trimmed, is always taken as a number and never as a
    // name, even when a program has that name.
    if (platform::parseInt(platform::trimmed(choice), number))
    {
        if (number < 0 || number >= count)
        {
            error = "--program " + choice + ": the programs are numbered 0 to " +
                    std::to_string(count - 1);
            return -1;
        }
        return static_cast<int>(number);
    }
    // An exact match compares the untrimmed choice with each name, and the first equal name wins.
    for (int i = 0; i < count; ++i)
    {
        if (programNames[static_cast<size_t>(i)] == choice)
        {
            return i;
        }
    }
    // With names "Pad" and "pad", "pad" matches "pad" exactly, but "PAD" meets both without regard
    // to case and is refused as ambiguous.
    int found = -1;
    int matches = 0;
    const std::string wanted = lowerCase(choice);
    for (int i = 0; i < count; ++i)
    {
        if (lowerCase(programNames[static_cast<size_t>(i)]) == wanted)
        {
            // Keeps the first index that matched; it is used only when there was exactly one
            // match.
            found = found < 0 ? i : found;
            ++matches;
        }
    }
    if (matches == 1)
    {
        return found;
    }
    error = matches > 1 ? "--program \"" + choice +
                              "\": several programs have that name; give the number instead"
                        : "--program \"" + choice + "\": no program of the bank has that name";
    return -1;
}
} // namespace standalone
