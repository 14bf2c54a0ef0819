// `render`: plays a Standard MIDI File through a VST 2.4 instrument into a WAV file. The
// file's tempo map decides where each event falls and what host time the plug-in sees.
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/MidiFile.h"
#include "host/PluginHost.h"
#include "host/ProgramFiles.h"
#include "host/TempoMap.h"
#include "host/WavFile.h"
#include "platform/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel::host
{

namespace
{
// A printf format: its one %s receives kProgramOptionsHelp, so a literal percent sign anywhere in
// this text would have to be written as %%.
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
    "  --format F           pcm16, pcm24, float32 (default) or float64\n"
    "  --double             process in double precision (refused if the plug-in cannot)\n"
    "  --float              process in single precision\n"
    "                       (default: double when the plug-in offers it, else single)\n";

constexpr double kDefaultRate = 48000.0;
constexpr int32_t kDefaultBlock = 512;
constexpr double kDefaultTailSeconds = 2.0;
// Bounds that keep the numbers meaningful: sndfile stores the rate as an integer, and a
// block beyond a million frames is a typing error rather than a wish.
constexpr int64_t kMaxRate = 1000000;
// 1 << 20 is 1,048,576 frames, the largest value --block and each --blocks entry may take.
constexpr int32_t kMaxBlock = 1 << 20;
// At most an hour of tail; even at the highest rate that is 3.6e9 frames, which totalFrames holds
// in 64 bits.
constexpr double kMaxTailSeconds = 3600.0;
// Characters between the brackets of the progress bar.
constexpr int kProgressWidth = 40;

enum class Precision
{
    Automatic,
    Single,
    Double
};

struct RenderOptions
{
    std::string plugin;
    std::string midiPath;
    std::string outputPath;
    double sampleRate = kDefaultRate;
    // Starts as one default block; --block replaces it with a single entry and --blocks with a
    // list, which the render loop cycles through from its first entry.
    std::vector<int32_t> blockPattern{kDefaultBlock};
    ProgramSelection programs;
    // Applied after the program selection, so a --set value overrides what a program or .fxp file
    // set.
    std::vector<ParameterChoice> choices;
    double tailSeconds = kDefaultTailSeconds;
    SampleFormat format = SampleFormat::Float32;
    Precision precision = Precision::Automatic;
};

// Returns kExitOk to go on, otherwise the status to leave with (help counts as done).
int parseOptions(const std::vector<std::string>& arguments, RenderOptions& options, bool& helped)
{
    // Each branch below consumes its argument from the reader; a value missing after an option
    // shows up in reader.failed(), checked at the end of every pass.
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
        // Help is printed to stdout and ends parsing at once, with kExitOk and `helped` telling
        // the caller not to render.
        if (reader.flag("--help") || reader.flag("-h"))
        {
            std::printf(kHelp, kProgramOptionsHelp);
            helped = true;
            return kExitOk;
        }
        // --double and --float overwrite one field, so the last of them given wins.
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
            // Kept whole, so the int32_t cast when the WAV file is opened is exact; kMaxRate fits
            // in 32 bits.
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
            // Beyond the list having to parse, only its largest entry is checked here, against
            // kMaxBlock.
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
        // Run after every branch, so an option given without its value reports the reader's own
        // message.
        if (reader.failed())
        {
            return bad(reader.error());
        }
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

// Draws only when stderr is a terminal, so redirected error output gets no carriage-return
// redraws.
class ProgressBar
{
  public:
    explicit ProgressBar(int64_t total) : mTotal(total), mShown(platform::isStandardErrorTerminal())
    {
    }

    void update(int64_t done)
    {
        if (!mShown || mTotal <= 0)
        {
            return;
        }
        // Redraws only when the whole percentage changes, at most 101 times a run; e.g. 1,234,567
        // of 4,000,000 frames gives 30 %, so 12 of the 40 cells are filled and 28 are blank.
        const int percent = static_cast<int>(done * 100 / mTotal);
        if (percent == mLastPercent)
        {
            return;
        }
        mLastPercent = percent;
        const int filled = percent * kProgressWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kProgressWidth - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }

    // The newline is written only if a bar was drawn, so a following message starts on its own
    // line.
    void finish()
    {
        if (mShown && mLastPercent >= 0)
        {
            std::fputc('\n', stderr);
        }
    }

  private:
    int64_t mTotal;
    bool mShown;
    int mLastPercent = -1;
};

// Fills the host time for the block that starts at `samplePosition`, every musical field taken
// from the tempo map there; cycle, SMPTE and clock fields are zeroed, and the transport-changed
// flag is raised only for the first block.
void fillTimeInfo(VstTimeInfo& info, const TempoMap& tempoMap, int64_t samplePosition,
                  double sampleRate, bool first)
{
    const MusicalPosition position = tempoMap.positionAt(samplePosition);
    info.samplePos = static_cast<double>(samplePosition);
    info.sampleRate = sampleRate;
    // E.g. sample 48,000 at 48,000 Hz is 1e9 nanoseconds.
    info.nanoSeconds = static_cast<double>(samplePosition) / sampleRate * 1.0e9;
    info.ppqPos = position.ppq;
    info.tempo = position.tempo;
    info.barStartPos = position.barStartPpq;
    info.cycleStartPos = 0.0;
    info.cycleEndPos = 0.0;
    info.timeSigNumerator = position.numerator;
    info.timeSigDenominator = position.denominator;
    info.smpteOffset = 0;
    info.smpteFrameRate = 0;
    info.samplesToNextClock = 0;
    info.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid |
                 kVstBarsValid | kVstTimeSigValid | (first ? kVstTransportChanged : 0);
}
} // namespace

int runRender(const std::vector<std::string>& arguments)
{
    RenderOptions options;
    bool helped = false;
    if (const int status = parseOptions(arguments, options, helped); status != kExitOk || helped)
    {
        return status;
    }

    std::string error;
    Song song;
    if (!readMidiFile(options.midiPath, song, error))
    {
        reportError(error);
        return kExitFailure;
    }

    PluginHost host;
    if (!host.load(options.plugin))
    {
        reportError(host.error());
        return kExitFailure;
    }
    // The plug-in's output count sizes both the WAV file and the per-block arrays of output
    // pointers.
    const int32_t channels = host.effect().numOutputs;
    if (channels < 1)
    {
        reportError("plug-in '" + options.plugin + "' has no audio outputs");
        return kExitFailure;
    }
    if (options.precision == Precision::Double && !host.canProcessDouble())
    {
        reportError("plug-in '" + options.plugin + "' does not offer double-precision processing");
        return kExitFailure;
    }
    // Opened before anything is processed, so an output path that cannot be written fails before
    // any rendering time is spent.
    WavWriter writer;
    if (!writer.open(options.outputPath, channels, static_cast<int32_t>(options.sampleRate),
                     options.format, error))
    {
        reportError(error);
        return kExitFailure;
    }

    // The largest block of the pattern is the size the plug-in is prepared for, so every block
    // fits; e.g. --blocks 64,512,100 prepares 512.
    const int32_t maxBlock =
        *std::max_element(options.blockPattern.begin(), options.blockPattern.end());
    host.setProcessing(options.sampleRate, maxBlock);
    // Order matters: the bank, program and program file come first, then --set choices on top of
    // them.
    if (!applyProgramSelection(host, options.programs, error) ||
        !applyParameterChoices(host, options.choices, error))
    {
        reportError(error);
        return kExitFailure;
    }
    // Chosen before resume(), while the plug-in is still suspended.
    host.useDoublePrecision(options.precision != Precision::Single);
    host.resume();

    const TempoMap tempoMap(song.ticksPerQuarter, song.tempos, song.meters, options.sampleRate);
    // Converted once up front; the block loop and lastEventSample both read them in index order,
    // the last one taken as the latest.
    std::vector<int64_t> eventSamples(song.events.size());
    for (size_t i = 0; i < song.events.size(); ++i)
    {
        eventSamples[i] = tempoMap.tickToSample(song.events[i].tick);
    }
    // One past the last event, so that event's sample lies inside the render: an event at sample
    // 95,999 makes the song at least 96,000 frames long.
    const int64_t lastEventSample = eventSamples.empty() ? 0 : eventSamples.back() + 1;
    // The later of the song's end and its last event, plus the tail; e.g. a song ending at 10 s at
    // 48 kHz with the default tail gives 480,000 + 96,000 = 576,000 frames.
    const int64_t totalFrames = std::max(tempoMap.tickToSample(song.lengthTicks), lastEventSample) +
                                std::llround(options.tailSeconds * options.sampleRate);

    ProgressBar progress(totalFrames);
    std::vector<MidiMessage> blockEvents;
    std::vector<const float*> floatOutputs(size_t(channels), nullptr);
    std::vector<const double*> doubleOutputs(size_t(channels), nullptr);
    size_t nextEvent = 0;
    size_t patternIndex = 0;
    int64_t nonFiniteSamples = 0;
    for (int64_t position = 0; position < totalFrames;)
    {
        // The pattern's next size, cut short only at the very end; e.g. 100 frames left with a 512
        // block gives a final block of 100.
        const auto frames = static_cast<int32_t>(
            std::min<int64_t>(options.blockPattern[patternIndex], totalFrames - position));
        // The pattern advances once per block whatever the clipping, so sizes repeat in their
        // given order.
        patternIndex = (patternIndex + 1) % options.blockPattern.size();

        blockEvents.clear();
        // Every event whose sample falls in [position, position + frames) goes into this block,
        // offset from its start; e.g. a block at 1,024 of 512 frames takes an event at 1,300 with
        // deltaFrames 276.
        while (nextEvent < song.events.size() && eventSamples[nextEvent] < position + frames)
        {
            MidiMessage message;
            message.deltaFrames = static_cast<int32_t>(eventSamples[nextEvent] - position);
            std::copy(song.events[nextEvent].bytes, song.events[nextEvent].bytes + 3,
                      message.bytes);
            blockEvents.push_back(message);
            ++nextEvent;
        }
        // Filled before the events are sent and processed, so the plug-in reads this block's own
        // position.
        fillTimeInfo(host.timeInfo(), tempoMap, position, options.sampleRate, position == 0);
        host.sendEvents(blockEvents);
        host.process(frames);

        bool written = false;
        // Decided by what the host reports using, not by the option, since Automatic can end in
        // either precision.
        if (host.usesDoublePrecision())
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                doubleOutputs[size_t(c)] = host.outputDouble(c);
                // Non-finite samples are only counted, for the warning after the file is written;
                // they are still written out.
                nonFiniteSamples +=
                    std::count_if(doubleOutputs[size_t(c)], doubleOutputs[size_t(c)] + frames,
                                  [](double x) { return !std::isfinite(x); });
            }
            written = writer.write(doubleOutputs.data(), frames, error);
        }
        else
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                floatOutputs[size_t(c)] = host.output(c);
                nonFiniteSamples +=
                    std::count_if(floatOutputs[size_t(c)], floatOutputs[size_t(c)] + frames,
                                  [](float x) { return !std::isfinite(x); });
            }
            written = writer.write(floatOutputs.data(), frames, error);
        }
        if (!written)
        {
            // Ends the progress line first so the error message starts on a line of its own.
            progress.finish();
            reportError(error);
            return kExitFailure;
        }
        position += frames;
        progress.update(position);
    }
    progress.finish();
    host.unload();

    // Until this commit succeeds the output file is not in place; the help promises it is written
    // whole or not at all.
    if (!writer.commit(error))
    {
        reportError(error);
        return kExitFailure;
    }
    if (nonFiniteSamples > 0)
    {
        reportError("warning: the plug-in produced " + std::to_string(nonFiniteSamples) +
                    " samples that are not finite numbers");
    }
    // Counted by the MIDI reader; reported as a note only after a successful render.
    if (song.skippedEvents > 0)
    {
        reportError("note: " + std::to_string(song.skippedEvents) +
                    " system messages of the file were not passed to the plug-in");
    }
    return kExitOk;
}

} // namespace vantrel::host
