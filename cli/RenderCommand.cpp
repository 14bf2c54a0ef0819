// `render`: plays a Standard MIDI File through a VST 2.4 instrument into a WAV file. The
// file's tempo map decides where each event falls and what host time the plug-in sees.
#include "cli/CommandDefaults.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ProgramOptions.h"
#include "hostkit/MidiFile.h"
#include "hostkit/PluginHost.h"
#include "hostkit/PluginPresets.h"
#include "hostkit/TempoMap.h"
#include "hostkit/WavWriter.h"
#include "platform/Console.h"

#include <algorithm>
#include <cmath>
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

constexpr double kDefaultTailSeconds = 2.0;
constexpr double kMaxTailSeconds = 3600.0;
// One hour is longer than any song, and already 1.4 GB of 32-bit stereo at 48 kHz; the option
// raises it to at most ten days.
constexpr double kDefaultMaxLengthSeconds = 3600.0;
constexpr double kMaxMaxLengthSeconds = 864000.0;
constexpr int kProgressWidth = 40;
// The furthest musical position the transport options take, in quarter notes: days of music
// at any tempo a MIDI file can state, yet far inside what a sample count can hold.
constexpr double kMaxBeat = 1.0e6;
constexpr int kMidiChannels = 16;
constexpr int kMidiKeys = 128;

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
    double sampleRate = static_cast<double>(kDefaultRate);
    std::vector<int32_t> blockPattern{static_cast<int32_t>(kDefaultBlock)};
    ProgramSelection programs;
    std::vector<ParameterChoice> choices;
    double tailSeconds = kDefaultTailSeconds;
    double maxLengthSeconds = kDefaultMaxLengthSeconds;
    SampleFormat format = SampleFormat::Float32;
    Precision precision = Precision::Automatic;
    // Transport: where it starts, whether it runs, and the cycle it goes round.
    double startBeat = 0.0;
    bool stopped = false;
    bool looping = false;
    double loopStartBeat = 0.0;
    double loopEndBeat = 0.0;
};

// "Q1:Q2" with 0 <= Q1 < Q2 <= kMaxBeat.
bool parseLoop(const std::string& text, double& start, double& end)
{
    const size_t colon = text.find(':');
    return colon != std::string::npos && parseDouble(text.substr(0, colon), start) &&
           parseDouble(text.substr(colon + 1), end) && start >= 0.0 && start < end &&
           end <= kMaxBeat;
}

// Returns kExitOk to go on, otherwise the status to leave with (help counts as done).
int parseOptions(const std::vector<std::string>& arguments, RenderOptions& options, bool& helped)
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

// What the transport shows for one block besides the position.
struct TransportView
{
    bool playing = true;
    bool looping = false;
    double cycleStartPpq = 0.0;
    double cycleEndPpq = 0.0;
};

// The host time of a block that starts at songSample on the song's time line, renderedFrames
// into the render (the host's clock runs on whatever the transport does).
void fillTimeInfo(VstTimeInfo& info, const TempoMap& tempoMap, int64_t songSample,
                  int64_t renderedFrames, double sampleRate, const TransportView& transport,
                  bool first)
{
    const MusicalPosition position = tempoMap.positionAt(songSample);
    info.samplePos = static_cast<double>(songSample);
    info.sampleRate = sampleRate;
    info.nanoSeconds = static_cast<double>(renderedFrames) / sampleRate * 1.0e9;
    info.ppqPos = position.ppq;
    info.tempo = position.tempo;
    info.barStartPos = position.barStartPpq;
    info.cycleStartPos = transport.looping ? transport.cycleStartPpq : 0.0;
    info.cycleEndPos = transport.looping ? transport.cycleEndPpq : 0.0;
    info.timeSigNumerator = position.numerator;
    info.timeSigDenominator = position.denominator;
    info.smpteOffset = 0;
    info.smpteFrameRate = 0;
    info.samplesToNextClock = 0;
    info.flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                 kVstTimeSigValid | (transport.playing ? kVstTransportPlaying : 0) |
                 (transport.looping ? kVstTransportCycleActive | kVstCyclePosValid : 0) |
                 (first ? kVstTransportChanged : 0);
}

// The keys the song holds down at the moment, so a jump back in a cycle can let them go as a
// host does, instead of leaving them sounding with their note-offs never coming.
class HeldNotes
{
  public:
    void note(const MidiMessage& message)
    {
        const uint8_t kind = message.status & kStatusKind;
        if (kind != kNoteOn && kind != kNoteOff)
        {
            return;
        }
        const size_t slot =
            (message.status & kChannelBits) * size_t(kMidiKeys) + (message.data1 & 0x7F);
        mHeld[slot] = kind == kNoteOn && message.data2 > 0;
    }

    // Note-offs at the start of the coming block for every held key, which are then free.
    void release(std::vector<MidiMessage>& events)
    {
        for (size_t slot = 0; slot < mHeld.size(); ++slot)
        {
            if (mHeld[slot])
            {
                MidiMessage off;
                off.status = static_cast<uint8_t>(kNoteOff | slot / kMidiKeys);
                off.data1 = static_cast<uint8_t>(slot % kMidiKeys);
                events.push_back(off);
                mHeld[slot] = false;
            }
        }
    }

  private:
    std::vector<bool> mHeld = std::vector<bool>(size_t(kMidiChannels * kMidiKeys), false);
};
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

    const TempoMap tempoMap(song.ticksPerQuarter, song.tempos, song.meters, options.sampleRate);
    std::vector<int64_t> eventSamples(song.events.size());
    for (size_t i = 0; i < song.events.size(); ++i)
    {
        eventSamples[i] = tempoMap.tickToSample(song.events[i].tick);
    }
    const int64_t lastEventSample = eventSamples.empty() ? 0 : eventSamples.back() + 1;
    const int64_t songEnd = std::max(tempoMap.tickToSample(song.lengthTicks), lastEventSample);
    const int64_t startSample = tempoMap.ppqToSample(options.startBeat);
    if (startSample > songEnd)
    {
        reportError("render: --start-beat " + formatFixed(options.startBeat, 3) +
                    " lies after the end of the song (quarter note " +
                    formatFixed(tempoMap.positionAt(songEnd).ppq, 3) + ")");
        return kExitUsage;
    }
    const int64_t loopStart = tempoMap.ppqToSample(options.loopStartBeat);
    const int64_t loopEnd = tempoMap.ppqToSample(options.loopEndBeat);
    if (options.looping && loopEnd <= loopStart)
    {
        reportError("render: --loop " + formatFixed(options.loopStartBeat, 3) + ":" +
                    formatFixed(options.loopEndBeat, 3) + " is shorter than one sample");
        return kExitUsage;
    }
    const int64_t totalFrames =
        songEnd - startSample + std::llround(options.tailSeconds * options.sampleRate);
    const double seconds = static_cast<double>(totalFrames) / options.sampleRate;
    if (seconds > options.maxLengthSeconds)
    {
        reportError("render: the render would last " + formatFixed(seconds, 1) +
                    " seconds, longer than the limit of " +
                    formatFixed(options.maxLengthSeconds, 1) + " (--max-length SECONDS raises it)");
        return kExitUsage;
    }
    TransportView transport;
    transport.playing = !options.stopped;
    transport.looping = options.looping;
    transport.cycleStartPpq = options.loopStartBeat;
    transport.cycleEndPpq = options.loopEndBeat;
    // The first event at or after a sample of the song.
    auto firstEventFrom = [&eventSamples](int64_t sample)
    {
        return size_t(std::lower_bound(eventSamples.begin(), eventSamples.end(), sample) -
                      eventSamples.begin());
    };

    PluginHost host;
    if (!host.load(options.plugin))
    {
        reportError(host.error());
        return kExitFailure;
    }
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
    WavWriter writer;
    if (!writer.open(options.outputPath, channels, static_cast<int32_t>(options.sampleRate),
                     options.format, error))
    {
        reportError(error);
        return kExitFailure;
    }
    // Stopped by Ctrl+C or a termination request, the render leaves no hidden file behind.
    platform::removeFileOnInterrupt(writer.temporaryPath());
    struct Disarm
    {
        ~Disarm() { platform::removeFileOnInterrupt(std::string()); }
    } disarm;

    const int32_t maxBlock =
        *std::max_element(options.blockPattern.begin(), options.blockPattern.end());
    host.setProcessing(options.sampleRate, maxBlock);
    if (!applyProgramSelection(host, options.programs, error) ||
        !applyParameterChoices(host, options.choices, error))
    {
        reportError(error);
        return kExitFailure;
    }
    host.useDoublePrecision(options.precision != Precision::Single);
    host.resume();

    ProgressBar progress(totalFrames);
    std::vector<MidiMessage> blockEvents;
    std::vector<const float*> floatOutputs(size_t(channels), nullptr);
    std::vector<const double*> doubleOutputs(size_t(channels), nullptr);
    HeldNotes heldNotes;
    // The transport's place on the song's time line: where the events come from and, while it
    // plays, what the host time reports.
    int64_t songSample = startSample;
    size_t nextEvent = firstEventFrom(startSample);
    size_t patternIndex = 0;
    int32_t blockLeft = 0;
    bool jumpedBack = false;
    int64_t nonFiniteSamples = 0;
    for (int64_t rendered = 0; rendered < totalFrames;)
    {
        if (blockLeft == 0)
        {
            blockLeft = static_cast<int32_t>(
                std::min<int64_t>(options.blockPattern[patternIndex], totalFrames - rendered));
            patternIndex = (patternIndex + 1) % options.blockPattern.size();
        }
        // A block that runs over the cycle's end is split there, and its rest is played from
        // the cycle's start, so every block's host time holds for all of its samples.
        int32_t frames = blockLeft;
        if (options.looping && songSample < loopEnd)
        {
            frames = static_cast<int32_t>(std::min<int64_t>(frames, loopEnd - songSample));
        }
        blockLeft -= frames;

        blockEvents.clear();
        if (jumpedBack)
        {
            heldNotes.release(blockEvents);
            jumpedBack = false;
        }
        while (nextEvent < song.events.size() && eventSamples[nextEvent] < songSample + frames)
        {
            MidiMessage message;
            message.offset = static_cast<int32_t>(eventSamples[nextEvent] - songSample);
            message.status = song.events[nextEvent].bytes[0];
            message.data1 = song.events[nextEvent].bytes[1];
            message.data2 = song.events[nextEvent].bytes[2];
            heldNotes.note(message);
            blockEvents.push_back(message);
            ++nextEvent;
        }
        fillTimeInfo(host.timeInfo(), tempoMap, options.stopped ? startSample : songSample,
                     rendered, options.sampleRate, transport, rendered == 0);
        host.sendEvents(blockEvents);
        host.process(frames);

        bool written = false;
        if (host.usesDoublePrecision())
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                doubleOutputs[size_t(c)] = host.outputDouble(c);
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
            progress.finish();
            reportError(error);
            return kExitFailure;
        }
        rendered += frames;
        songSample += frames;
        if (options.looping && songSample == loopEnd)
        {
            songSample = loopStart;
            nextEvent = firstEventFrom(loopStart);
            jumpedBack = true;
        }
        progress.update(rendered);
    }
    progress.finish();
    host.unload();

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
    if (song.skippedEvents > 0)
    {
        reportError("note: " + std::to_string(song.skippedEvents) +
                    " system messages of the file were not passed to the plug-in");
    }
    return kExitOk;
}

} // namespace vantrel::host
