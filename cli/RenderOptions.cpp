// `render`'s command line: its help, its options and their checks.
#include "cli/RenderOptions.h"

#include "cli/Commands.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::host
{

namespace
{
const char* const kHelp =
    "usage: vantrel-render render [OPTIONS] -o OUT.wav FILE.mid\n"
    "\n"
    "Plays a Standard MIDI File through a VST 2.4 instrument and writes a WAV file. The\n"
    "file's tempo changes and time signatures drive the timing and the host time the\n"
    "plug-in reads (tempo, position, bar start, meter, transport playing).\n"
    "\n"
    "options:\n"
    "  --plugin PATH        the instrument (default ~/.vst/vantrel.so)\n"
    "  -o, --output PATH    the WAV file to write (written whole or not at all)\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  --block N            frames per block (default 512)\n"
    "  --blocks N,N,...     a pattern of block sizes, repeated to the end\n"
    "%s"
    "  --set NAME=VALUE     set a parameter by name or index, to a normalised value 0..1 or\n"
    "  --set INDEX=VALUE    to the value whose display text is VALUE; repeatable\n"
    "  --tail SECONDS       time rendered after the file ends (default 2)\n"
    "  --max-length SECONDS refuse a render longer than this, tail included (default 3600:\n"
    "                       one hour); a damaged or hostile file can ask for years\n"
    "  --start-beat Q       start the transport at quarter note Q (default 0): the file's\n"
    "                       events before it are skipped and the host time begins there\n"
    "  --stopped            keep the transport stopped: the events still play at their\n"
    "                       times, but the host time reports not playing and its sample and\n"
    "                       musical position stand still at the start, as a parked host's do\n"
    "  --loop Q1:Q2         go round the quarter notes Q1 to Q2 as a host's cycle does: the\n"
    "                       host time reports the cycle, and on reaching Q2 the position\n"
    "                       jumps back to Q1 (the block is split there; notes still held get\n"
    "                       their note-offs at the jump); the render lasts as long as without\n"
    "                       the loop. Not together with --stopped.\n"
    "  --format F           pcm16, pcm24, float32 (default) or float64\n"
    "  --double             process in double precision (refused if the plug-in cannot)\n"
    "  --float              process in single precision\n"
    "                       (default: double when the plug-in offers it, else single)\n";

constexpr double kMaxTailSeconds = 3600.0;
constexpr double kMaxMaxLengthSeconds = 864000.0;
// The furthest musical position the transport options take, in quarter notes: days of music
// at any tempo a MIDI file can state, yet far inside what a sample count can hold.
constexpr double kMaxBeat = 1.0e6;

// "Q1:Q2" with 0 <= Q1 < Q2 <= kMaxBeat.
bool parseLoop(const std::string& text, double& start, double& end)
{
    const size_t colon = text.find(':');
    return colon != std::string::npos && parseDouble(text.substr(0, colon), start) &&
           parseDouble(text.substr(colon + 1), end) && start >= 0.0 && start < end &&
           end <= kMaxBeat;
}

} // namespace

int parseRenderOptions(const std::vector<std::string>& arguments, RenderOptions& options,
                       bool& helped)
{
    ArgumentReader reader(arguments);
    std::string value;
    auto bad = [](const std::string& message)
    {
        reportError("render: " + message);
        return kExitUsage;
    };
    while (!reader.done())
    {
        if (reader.endOfOptions())
        {
            continue;
        }
        if (reader.flag("--help") || reader.flag("-h"))
        {
            std::printf(kHelp, kProgramOptionsHelp);
            helped = true;
            return kExitOk;
        }
        if (reader.flag("--double"))
        {
            options.precision = Precision::Double;
        }
        else if (reader.flag("--float"))
        {
            options.precision = Precision::Single;
        }
        else if (reader.option("--plugin", value))
        {
            options.plugin = value;
        }
        else if (reader.option("-o", value) || reader.option("--output", value))
        {
            options.outputPath = value;
        }
        else if (reader.option("--rate", value))
        {
            int64_t rate = 0;
            if (!parseInt(value, rate) || rate < 1 || rate > kMaxRate)
            {
                return bad("--rate expects a whole number of hertz from 1 to " +
                           std::to_string(kMaxRate) + ", got '" + value + "'");
            }
            options.sampleRate = static_cast<double>(rate);
        }
        else if (reader.option("--block", value))
        {
            int64_t block = 0;
            if (!parseInt(value, block) || block < 1 || block > kMaxBlock)
            {
                return bad("--block expects a frame count from 1 to " + std::to_string(kMaxBlock) +
                           ", got '" + value + "'");
            }
            options.blockPattern = {static_cast<int32_t>(block)};
        }
        else if (reader.option("--blocks", value))
        {
            if (!parseIntList(value, options.blockPattern) ||
                *std::max_element(options.blockPattern.begin(), options.blockPattern.end()) >
                    kMaxBlock)
            {
                return bad("--blocks expects frame counts from 1 to " + std::to_string(kMaxBlock) +
                           " separated by commas, got '" + value + "'");
            }
        }
        else if (takeProgramOption(reader, options.programs))
        {
            // the value is in place
        }
        else if (reader.option("--set", value))
        {
            ParameterChoice choice;
            std::string error;
            if (!parseParameterChoice(value, choice, error))
            {
                return bad(error);
            }
            options.choices.push_back(choice);
        }
        else if (reader.option("--tail", value))
        {
            if (!parseDouble(value, options.tailSeconds) || options.tailSeconds < 0.0 ||
                options.tailSeconds > kMaxTailSeconds)
            {
                return bad("--tail expects seconds from 0 to " + formatFixed(kMaxTailSeconds, 0) +
                           ", got '" + value + "'");
            }
        }
        else if (reader.option("--max-length", value))
        {
            if (!parseDouble(value, options.maxLengthSeconds) || options.maxLengthSeconds <= 0.0 ||
                options.maxLengthSeconds > kMaxMaxLengthSeconds)
            {
                return bad("--max-length expects seconds above 0 and up to " +
                           formatFixed(kMaxMaxLengthSeconds, 0) + ", got '" + value + "'");
            }
        }
        else if (reader.option("--start-beat", value))
        {
            if (!parseDouble(value, options.startBeat) || options.startBeat < 0.0 ||
                options.startBeat > kMaxBeat)
            {
                return bad("--start-beat expects quarter notes from 0 to " +
                           formatFixed(kMaxBeat, 0) + ", got '" + value + "'");
            }
        }
        else if (reader.flag("--stopped"))
        {
            options.stopped = true;
        }
        else if (reader.option("--loop", value))
        {
            if (!parseLoop(value, options.loopStartBeat, options.loopEndBeat))
            {
                return bad("--loop expects Q1:Q2, quarter notes with 0 <= Q1 < Q2 <= " +
                           formatFixed(kMaxBeat, 0) + ", got '" + value + "'");
            }
            options.looping = true;
        }
        else if (reader.option("--format", value))
        {
            if (!parseSampleFormat(value, options.format))
            {
                return bad("--format expects pcm16, pcm24, float32 or float64, got '" + value +
                           "'");
            }
        }
        else if (reader.looksLikeOption())
        {
            return bad("unknown option '" + reader.peek() + "'");
        }
        else if (options.midiPath.empty())
        {
            options.midiPath = reader.take();
        }
        else
        {
            return bad("more than one MIDI file given");
        }
        if (reader.failed())
        {
            return bad(reader.error());
        }
    }
    if (options.stopped && options.looping)
    {
        return bad("--stopped and --loop do not go together: a stopped transport does not go "
                   "round a cycle");
    }
    if (options.midiPath.empty())
    {
        return bad("no MIDI file given (see 'vantrel-render render --help')");
    }
    if (options.outputPath.empty())
    {
        return bad("no output file given (-o OUT.wav)");
    }
    if (options.plugin.empty())
    {
        options.plugin = defaultPluginPath();
    }
    return kExitOk;
}

} // namespace vantrel::host
