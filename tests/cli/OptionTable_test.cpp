// The commands' one option table: both value forms, "--", flags, plain arguments and every
// mistake, read through a table like the commands' own; and, through the real vantrel-render,
// that each option a command's help lists is one its parser knows.
#include "cli/CommonOptions.h"
#include "cli/OptionTable.h"
#include "support/HostTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace vantrel::host;

struct Parsed
{
    int64_t rate = kDefaultRate;
    std::string output;
    bool stopped = false;
    double tail = 2.0;
    std::string plain;
};

OptionTable tableFor(Parsed& parsed)
{
    return OptionTable("render", "usage: test\n",
                       {{
                           rateOption(parsed.rate),
                           {"-o, --output", "PATH", "where", text(parsed.output)},
                           {"--stopped", nullptr, "stand still", flag(parsed.stopped)},
                           {"--tail", "SECONDS", "after the end\nsecond line",
                            decimal(parsed.tail, 0.0, 60.0, "seconds")},
                       }},
                       onePlain(parsed.plain, "more than one file given"));
}

TEST(OptionTable, ReadsBothValueFormsFlagsAndPlainArguments)
{
    const struct
    {
        std::vector<std::string> arguments;
        int64_t rate;
        std::string output;
        bool stopped;
        std::string plain;
    } cases[] = {
        {{"--rate", "44100"}, 44100, "", false, ""},
        {{"--rate=44100"}, 44100, "", false, ""},
        {{"-o", "a.wav", "song.mid"}, kDefaultRate, "a.wav", false, "song.mid"},
        {{"--output=a=b.wav"}, kDefaultRate, "a=b.wav", false, ""},
        {{"-o=a.wav", "--stopped"}, kDefaultRate, "a.wav", true, ""},
        // A value is the next argument even when it looks like an option.
        {{"-o", "--stopped"}, kDefaultRate, "--stopped", false, ""},
        // After "--" everything is plain, "--help" and a second "--" too.
        {{"--", "--rate"}, kDefaultRate, "", false, "--rate"},
        {{"--", "--"}, kDefaultRate, "", false, "--"},
        {{"-"}, kDefaultRate, "", false, "-"},
        {{"--rate", "1", "--rate", "96000"}, 96000, "", false, ""},
    };
    for (const auto& c : cases)
    {
        Parsed parsed;
        std::string error;
        EXPECT_EQ(tableFor(parsed).parse(c.arguments, error), OptionTable::Outcome::Go)
            << c.arguments.front() << ": " << error;
        EXPECT_EQ(parsed.rate, c.rate) << c.arguments.front();
        EXPECT_EQ(parsed.output, c.output) << c.arguments.front();
        EXPECT_EQ(parsed.stopped, c.stopped) << c.arguments.front();
        EXPECT_EQ(parsed.plain, c.plain) << c.arguments.front();
    }
}

TEST(OptionTable, RefusesEachMistakeWithItsMessage)
{
    const struct
    {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--rate"}, "option --rate needs a value"},
        {{"--rate", "fast"},
         "--rate expects a whole number of hertz from 1 to 1000000, got 'fast'"},
        {{"--rate=0"}, "--rate expects a whole number of hertz from 1 to 1000000, got '0'"},
        {{"--tail", "61"}, "--tail expects seconds from 0 to 60, got '61'"},
        {{"--tail=-0.5"}, "--tail expects seconds from 0 to 60, got '-0.5'"},
        {{"--stopped=yes"}, "option --stopped takes no value"},
        {{"--bogus"}, "unknown option '--bogus' (see 'vantrel-render render --help')"},
        {{"--rat=1"}, "unknown option '--rat=1' (see 'vantrel-render render --help')"},
        {{"a.mid", "b.mid"}, "more than one file given"},
    };
    for (const auto& c : cases)
    {
        Parsed parsed;
        std::string error;
        EXPECT_EQ(tableFor(parsed).parse(c.arguments, error), OptionTable::Outcome::Wrong)
            << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(OptionTable, AsksForHelpOnlyBeforeTheEndOfOptions)
{
    Parsed parsed;
    std::string error;
    EXPECT_EQ(tableFor(parsed).parse({"a.mid", "-h"}, error), OptionTable::Outcome::Help);
    EXPECT_EQ(tableFor(parsed).parse({"--help", "--bogus"}, error), OptionTable::Outcome::Help);
    // A mistake before it is told first, as the arguments are read in order.
    EXPECT_EQ(tableFor(parsed).parse({"--bogus", "--help"}, error), OptionTable::Outcome::Wrong);
}

TEST(OptionTable, HelpListsEveryOptionWithItsValueAndText)
{
    Parsed parsed;
    EXPECT_EQ(tableFor(parsed).help(), "usage: test\n"
                                       "\n"
                                       "options:\n"
                                       "  --rate HZ            sample rate (default 48000)\n"
                                       "  -o, --output PATH    where\n"
                                       "  --stopped            stand still\n"
                                       "  --tail SECONDS       after the end\n"
                                       "                       second line\n");
}

// Through the real program: every option a command's help lists is known to its parser (an
// option that takes a value, given none, is told it needs one), and an unknown one is refused.
class CommandHelp : public hosttest::ScratchTest
{
};

TEST_F(CommandHelp, ListsOnlyOptionsTheCommandTakes)
{
    for (const char* command :
         {"info", "render", "bench", "programs", "render-programs", "validate", "screenshot"})
    {
        const auto help = hosttest::runRender({command, "--help"}, mScratch);
        ASSERT_EQ(help.status, 0) << command << help.err;
        EXPECT_EQ(help.out.rfind(std::string("usage: vantrel-render ") + command, 0), 0u)
            << help.out;
        const size_t options = help.out.find("\noptions:\n");
        std::istringstream lines(options == std::string::npos ? "" : help.out.substr(options));
        int listed = 0;
        for (std::string line; std::getline(lines, line);)
        {
            if (line.rfind("  -", 0) != 0)
            {
                continue;
            }
            // "  -o, --output PATH    text": the last spelling, then a value name in capitals
            // unless the option is a flag.
            std::istringstream words(line);
            std::string spelling;
            while (words >> spelling && spelling.back() == ',')
            {
            }
            std::string next;
            words >> next;
            ++listed;
            if (next.find_first_of("abcdefghijklmnopqrstuvwxyz(") != std::string::npos)
            {
                continue; // a flag: given alone it would run the command
            }
            const auto missing = hosttest::runRender({command, spelling}, mScratch);
            EXPECT_EQ(missing.status, 2) << command << " " << spelling;
            EXPECT_NE(missing.err.find("option " + spelling + " needs a value"), std::string::npos)
                << command << " " << spelling << ": " << missing.err;
        }
        EXPECT_TRUE(listed > 0 || std::string(command) == "info") << command << help.out;

        const auto unknown = hosttest::runRender({command, "--no-such-option"}, mScratch);
        EXPECT_EQ(unknown.status, 2) << command;
        EXPECT_NE(unknown.err.find(std::string("vantrel-render: ") + command +
                                   ": unknown option '--no-such-option'"),
                  std::string::npos)
            << unknown.err;
    }
}

} // namespace
