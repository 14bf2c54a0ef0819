// `render`'s command line: its option table and the checks across options.
#include "cli/RenderOptions.h"

#include "cli/Commands.h"
#include "cli/CommonOptions.h"

#include <algorithm>

namespace vantrel::host
{

namespace
{
// Given to the option table as the command's description.
const char* const kAbout =
    "usage: vantrel-render render [OPTIONS] -o OUT.wav FILE.mid\n"
    "\n"
    "Plays a Standard MIDI File through a VST 2.4 instrument and writes a WAV file. The\n"
    "file's tempo changes and time signatures drive the timing and the host time the\n"
    "plug-in reads (tempo, position, bar start, meter, transport playing).\n";

// Upper bounds for --tail and --max-length: one hour of tail, and 864000 seconds (ten days) of
// whole render.
constexpr double kMaxTailSeconds = 3600.0;
constexpr double kMaxMaxLengthSeconds = 864000.0;
// The furthest musical position the transport options take, in quarter notes: days of music
// at any tempo a MIDI file can state, yet far inside what a sample count can hold.
constexpr double kMaxBeat = 1.0e6;

// "Q1:Q2" with 0 <= Q1 < Q2 <= kMaxBeat.
bool parseLoop(const std::string& text, double& start, double& end)
{
    // Splits at the first colon, and each side must read as a number. "2:6" gives start 2 and end
    // 6. "4:4" fails because start must be below end. "3" fails because it has no colon.
    const size_t colon = text.find(':');
    return colon != std::string::npos && parseDouble(text.substr(0, colon), start) &&
           parseDouble(text.substr(colon + 1), end) && start >= 0.0 && start < end &&
           end <= kMaxBeat;
}

// Each option writes straight into a field of `options`, since the lambda captures it by
// reference. So `options` must outlive the table that reads with these options.
std::vector<Option> transportOptions(RenderOptions& options)
{
    return {
        {"--start-beat", "Q",
         "start the transport at quarter note Q (default 0): the file's\n"
         "events before it are skipped and the host time begins there",
         decimal(options.startBeat, 0.0, kMaxBeat, "quarter notes")},
        {"--stopped", nullptr,
         "keep the transport stopped: the events still play at their\n"
         "times, but the host time reports not playing and its sample and\n"
         "musical position stand still at the start, as a parked host's do",
         flag(options.stopped)},
        {"--loop", "Q1:Q2",
         "go round the quarter notes Q1 to Q2 as a host's cycle does: the\n"
         "host time reports the cycle, and on reaching Q2 the position\n"
         "jumps back to Q1 (the block is split there; notes still held get\n"
         "their note-offs at the jump); the render lasts as long as without\n"
         "the loop. Not together with --stopped.",
         readWith(
             [&options](const std::string& text)
             {
                 // Set as soon as --loop is seen, so the --stopped check after reading can tell
                 // both were given.
                 options.looping = true;
                 return parseLoop(text, options.loopStartBeat, options.loopEndBeat);
             },
             "Q1:Q2, quarter notes with 0 <= Q1 < Q2 <= " + formatFixed(kMaxBeat, 0))},
    };
}

} // namespace

// Reads every option into `options` first, then runs the checks that span several options. The
// default plug-in path is filled in only once those checks pass.
std::optional<int> parseRenderOptions(const std::vector<std::string>& arguments,
                                      RenderOptions& options)
{
    // The table takes the options in groups. The one plain argument is the MIDI file, and a second
    // plain argument is refused with the given message.
    const OptionTable table(
        "render", kAbout,
        {{
             {"--plugin", "PATH", "the instrument (default ~/.vst/vantrel.so)",
              text(options.plugin)},
             {"-o, --output", "PATH", "the WAV file to write (written whole or not at all)",
              text(options.outputPath)},
             rateOption(options.rate),
             blockOption([&options](int64_t block)
                         { options.blockPattern = {static_cast<int32_t>(block)}; }),
             {"--blocks", "N,N,...", "a pattern of block sizes, repeated to the end",
              readWith(
                  [&options](const std::string& text)
                  {
                      // Replaces the whole pattern. The largest entry is checked only after
                      // parseIntList succeeded, so "64,4096" passes only while kMaxBlock is at
                      // least 4096. Both --block and --blocks write blockPattern.
                      return parseIntList(text, options.blockPattern) &&
                             *std::max_element(options.blockPattern.begin(),
                                               options.blockPattern.end()) <= kMaxBlock;
                  },
                  "frame counts from 1 to " + std::to_string(kMaxBlock) + " separated by commas")},
         },
         programOptions(options.programs),
         {
             {"--set", "NAME=VALUE",
              "set a parameter, named or by its index (INDEX=VALUE), to a\n"
              "normalised value 0..1 or to the value whose display text is VALUE;\n"
              "repeatable",
              parameterChoice(options.choices)},
             {"--tail", "SECONDS", "time rendered after the file ends (default 2)",
              decimal(options.tailSeconds, 0.0, kMaxTailSeconds, "seconds")},
             {"--max-length", "SECONDS",
              "refuse a render longer than this, tail included (default 3600:\n"
              "one hour); a damaged or hostile file can ask for years",
              decimal(options.maxLengthSeconds, 0.0, kMaxMaxLengthSeconds, "seconds", true)},
         },
         transportOptions(options),
         {formatOption(options.format)},
         precisionOptions(options.precision)},
        onePlain(options.midiPath, "more than one MIDI file given"));
    // A status here means the help was shown or a mistake already reported, so it is passed on as
    // it is.
    if (const std::optional<int> status = table.read(arguments))
    {
        return status;
    }
    // Every cross-option mistake is reported with the command's prefix and leaves with the usage
    // status.
    auto bad = [](const std::string& message)
    {
        reportError("render: " + message);
        return kExitUsage;
    };
    // Checked after the whole table is read, so the order of the two options on the command line
    // does not matter.
    if (options.stopped && options.looping)
    {
        return bad("--stopped and --loop do not go together: a stopped transport does not go "
                   "round a cycle");
    }
    // The MIDI file and the output are both required; neither has a default.
    if (options.midiPath.empty())
    {
        return bad("no MIDI file given (see 'vantrel-render render --help')");
    }
    if (options.outputPath.empty())
    {
        return bad("no output file given (-o OUT.wav)");
    }
    // Filled in only when every check passed and --plugin was left out.
    if (options.plugin.empty())
    {
        options.plugin = defaultPluginPath();
    }
    return std::nullopt;
}

} // namespace vantrel::host
