// `render-programs`: plays a short phrase through every program of a bank into a folder of WAV
// files, for listening through a bank. The phrase suits the program's category, which the name's
// prefix gives ("LED:" lead, "PAD:" pad, "KEY:" keys, "BAS:" bass, "DRM:" drum, "SEQ:"
// sequence, "SFX:" effect). The transport runs at 120 beats a minute throughout, so
// tempo-synchronised modulation moves.
#include "host/CommandDefaults.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginHost.h"
#include "host/ProgramFiles.h"
#include "host/WavFile.h"
#include "platform/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vantrel::host
{

namespace
{
// Printed with fputs, so unlike `render`'s help this text is not a format string.
const char* const kHelp =
    "usage: vantrel-render render-programs [PLUGIN] --out FOLDER [OPTIONS]\n"
    "\n"
    "Renders every program of the plug-in's bank (or of --fxb FILE) into FOLDER, one WAV file\n"
    "a program, named after its number and name. Each plays a phrase chosen by the name's\n"
    "prefix: LED: a melody, PAD: a chord held 4 s, KEY: a few chords, BAS: a bass line,\n"
    "DRM: single hits, SEQ: one note held 8 s, SFX: one long note, others a short phrase; the\n"
    "transport runs at 120 beats a minute. PLUGIN defaults to ~/.vst/vantrel.so.\n"
    "\n"
    "options:\n"
    "  --out FOLDER         where the files go (created when missing; files there of the\n"
    "                       same names are replaced)\n"
    "  --fxb FILE           render the programs of this bank file\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  --block N            frames per block (default 512)\n"
    "  --tail SECONDS       time rendered after the phrase ends (default 2)\n"
    "  --format F           pcm16, pcm24, float32 (default) or float64\n";

constexpr double kDefaultTailSeconds = 2.0;
// Bounds --tail to a minute here, against an hour in `render`.
constexpr double kMaxTailSeconds = 60.0;
// The phrases are written in beats at this tempo, in 4/4.
constexpr double kTempo = 120.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr int32_t kBeatsPerBar = 4;
// File names: the safe form of a program name is cut to this many characters.
constexpr size_t kMaxNameInFile = 60;

// Start and length count beats at kTempo, so one beat is half a second whatever the sample rate.
struct PhraseNote
{
    double startBeat;
    double lengthBeats;
    uint8_t key;
    uint8_t velocity;
};

struct Phrase
{
    // Shown after the program's name on the progress line.
    const char* description;
    std::vector<PhraseNote> notes;
};

// One note per key, all sharing the same start, length and velocity.
std::vector<PhraseNote> chord(double start, double length, std::initializer_list<uint8_t> keys,
                              uint8_t velocity)
{
    std::vector<PhraseNote> notes;
    for (const uint8_t key : keys)
    {
        notes.push_back({start, length, key, velocity});
    }
    return notes;
}

void append(std::vector<PhraseNote>& notes, const std::vector<PhraseNote>& more)
{
    notes.insert(notes.end(), more.begin(), more.end());
}

// Keys are MIDI note numbers (60 is middle C); the phrases sit in A minor / C major.
Phrase phraseFor(const std::string& name)
{
    // rfind from position 0 only matches at the very start, and case counts: "led:" falls through
    // to the default phrase.
    auto startsWith = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (startsWith("LED:"))
    {
        // A melody of eighths and quarters over two bars, ending on a held note; 90 % gate.
        const PhraseNote line[] = {{0.0, 0.5, 69, 100}, {0.5, 0.5, 72, 90},  {1.0, 0.5, 76, 96},
                                   {1.5, 0.5, 74, 90},  {2.0, 1.0, 72, 100}, {3.0, 0.5, 71, 90},
                                   {3.5, 0.5, 72, 90},  {4.0, 1.0, 74, 100}, {5.0, 0.5, 76, 90},
                                   {5.5, 0.5, 79, 96},  {6.0, 2.0, 81, 104}};
        Phrase phrase{"melody", {}};
        for (PhraseNote note : line)
        {
            // A 90 % gate: an eighth of 0.5 beats sounds for 0.45, the final 2-beat note for 1.8,
            // leaving a gap before each next note.
            note.lengthBeats *= 0.9;
            phrase.notes.push_back(note);
        }
        return phrase;
    }
    if (startsWith("PAD:"))
    {
        return {"held chord", chord(0.0, 8.0, {57, 60, 64, 67}, 90)}; // Am7 for 4 s
    }
    if (startsWith("KEY:"))
    {
        Phrase phrase{"chords", {}};
        // Each chord lasts 1.8 of its 2 beats, so the chords are released before the next one
        // starts.
        append(phrase.notes, chord(0.0, 1.8, {57, 60, 64}, 100)); // Am
        append(phrase.notes, chord(2.0, 1.8, {53, 57, 60}, 96));  // F
        append(phrase.notes, chord(4.0, 1.8, {55, 60, 64}, 100)); // C
        append(phrase.notes, chord(6.0, 1.8, {55, 59, 62}, 96));  // G
        return phrase;
    }
    if (startsWith("BAS:"))
    {
        // Two bars of eighths: root, root, octave, root per chord of Am, F, C, G; staccato.
        const uint8_t roots[] = {33, 29, 36, 31};
        Phrase phrase{"bass line", {}};
        for (int bar = 0; bar < 2; ++bar)
        {
            for (int chordIndex = 0; chordIndex < 2; ++chordIndex)
            {
                const uint8_t root = roots[bar * 2 + chordIndex];
                const uint8_t pattern[] = {root, root, uint8_t(root + 12), root};
                for (int step = 0; step < 4; ++step)
                {
                    // Bar 0 plays the first two roots and bar 1 the last two, two beats each; e.g.
                    // bar 1, second chord, step 3 starts at 4 + 2 + 1.5 = 7.5 beats.
                    const double start = bar * kBeatsPerBar + chordIndex * 2.0 + step * 0.5;
                    // 0.4 beats of each 0.5-beat step sound (staccato), with the even steps
                    // accented at 104 against 88.
                    phrase.notes.push_back(
                        {start, 0.4, pattern[step], uint8_t(step % 2 == 0 ? 104 : 88)});
                }
            }
        }
        return phrase;
    }
    if (startsWith("DRM:"))
    {
        Phrase phrase{"single hits", {}};
        for (int beat = 0; beat < 8; ++beat)
        {
            // Eight hits of a quarter beat each on one key, covering two bars of 4/4.
            phrase.notes.push_back({double(beat), 0.25, 60, 110}); // one hit a beat, 2 bars
        }
        return phrase;
    }
    if (startsWith("SEQ:"))
    {
        return {"held note", chord(0.0, 16.0, {48}, 100)}; // 8 s at 120 beats a minute
    }
    if (startsWith("SFX:"))
    {
        return {"long note", chord(0.0, 12.0, {60}, 100)}; // 6 s
    }
    // Anything else: an arpeggio up and a chord.
    Phrase phrase{"short phrase", {}};
    // The default phrase: four rising notes a beat apart, then a two-beat chord at beat 4, ending
    // at beat 6 (3 s).
    const uint8_t arpeggio[] = {60, 64, 67, 72};
    for (int step = 0; step < 4; ++step)
    {
        phrase.notes.push_back({double(step), 0.9, arpeggio[step], 96});
    }
    append(phrase.notes, chord(4.0, 2.0, {60, 64, 67}, 96));
    return phrase;
}

// Letters, digits, '-' and '_' are kept; every other run of characters becomes one '-'.
std::string safeFileName(int32_t index, int32_t count, const std::string& name)
{
    std::string safe;
    for (const char c : name)
    {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (keep)
        {
            safe += c;
        }
        else if (!safe.empty() && safe.back() != '-')
        {
            safe += '-';
        }
    }
    // Cut before the trailing dashes are removed, so a cut that lands just after a '-' still
    // leaves none at the end.
    if (safe.size() > kMaxNameInFile)
    {
        safe.resize(kMaxNameInFile);
    }
    while (!safe.empty() && safe.back() == '-')
    {
        safe.pop_back();
    }
    // The number comes first, padded so the files sort in program order.
    const size_t width = std::max<size_t>(2, std::to_string(std::max(0, count - 1)).size());
    std::string number = std::to_string(index);
    // Pads only; an index wider than `width` is never truncated.
    number.insert(0, width - std::min(width, number.size()), '0');
    // A name with nothing kept yields the number alone, e.g. "05.wav".
    return number + (safe.empty() ? "" : "-" + safe) + ".wav";
}

struct Options
{
    std::string plugin;
    std::string folder;
    ProgramSelection selection;
    int64_t rate = kDefaultRate;
    int64_t block = kDefaultBlock;
    double tailSeconds = kDefaultTailSeconds;
    SampleFormat format = SampleFormat::Float32;
};

// A message at an absolute sample of the phrase; its deltaFrames is filled in when its block is
// known.
struct TimedMessage
{
    int64_t sample;
    MidiMessage message;
};

// Renders one phrase through a prepared, resumed plug-in into `path`.
bool renderPhrase(PluginHost& host, const Phrase& phrase, const Options& options,
                  const std::string& path, std::string& error)
{
    const auto rate = static_cast<double>(options.rate);
    // E.g. 48,000 Hz × 60 / 120 gives 24,000 samples a beat.
    const double samplesPerBeat = rate * kSecondsPerMinute / kTempo;
    std::vector<TimedMessage> timeline;
    double endBeat = 0.0;
    for (const PhraseNote& note : phrase.notes)
    {
        // Rounded to the nearest sample; e.g. a lead note at beat 0.5 gated to 0.45 beats runs
        // from sample 12,000 to 22,800 at 48 kHz.
        const auto on = std::llround(note.startBeat * samplesPerBeat);
        const auto off = std::llround((note.startBeat + note.lengthBeats) * samplesPerBeat);
        timeline.push_back({on, {0, {kNoteOn, note.key, note.velocity}}});
        timeline.push_back({off, {0, {kNoteOff, note.key, 0}}});
        endBeat = std::max(endBeat, note.startBeat + note.lengthBeats);
    }
    // In time order; on one sample a note-off goes first, so a repeated key restarts.
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const TimedMessage& a, const TimedMessage& b)
                     {
                         if (a.sample != b.sample)
                         {
                             return a.sample < b.sample;
                         }
                         return a.message.bytes[0] == kNoteOff && b.message.bytes[0] != kNoteOff;
                     });
    // The last note-off sample, one more frame, then the tail; e.g. the melody ends at beat 7.8,
    // giving 187,200 + 1 + 96,000 = 283,201 frames at 48 kHz with a 2 s tail.
    const int64_t totalFrames =
        std::llround(endBeat * samplesPerBeat) + 1 + std::llround(options.tailSeconds * rate);

    // Always at least one, since prepare() refuses a plug-in without outputs.
    const int32_t channels = host.effect().numOutputs;
    WavWriter writer;
    if (!writer.open(path, channels, static_cast<int32_t>(options.rate), options.format, error))
    {
        return false;
    }
    // As `render` does: stopped halfway, no hidden file stays behind.
    platform::removeFileOnInterrupt(writer.temporaryPath());
    // Its destructor runs on every return below, after a commit or a failed write alike, replacing
    // the registration with an empty path.
    struct Disarm
    {
        ~Disarm() { platform::removeFileOnInterrupt(std::string()); }
    } disarm;
    std::vector<MidiMessage> blockEvents;
    std::vector<const double*> doubleOutputs(size_t(channels), nullptr);
    std::vector<const float*> floatOutputs(size_t(channels), nullptr);
    size_t next = 0;
    for (int64_t position = 0; position < totalFrames;)
    {
        // Fixed-size blocks, with only the last one cut short.
        const auto frames = static_cast<int32_t>(std::min(options.block, totalFrames - position));
        blockEvents.clear();
        // Messages falling in this block are sent with their offset from its start, as in
        // `render`.
        while (next < timeline.size() && timeline[next].sample < position + frames)
        {
            MidiMessage message = timeline[next].message;
            message.deltaFrames = static_cast<int32_t>(timeline[next].sample - position);
            blockEvents.push_back(message);
            ++next;
        }
        VstTimeInfo& time = host.timeInfo();
        // Musical time follows straight from the fixed tempo; e.g. sample 120,000 at 24,000 a beat
        // is ppq 5, so the bar started at beat 4.
        const double ppq = static_cast<double>(position) / samplesPerBeat;
        time.samplePos = static_cast<double>(position);
        time.sampleRate = rate;
        time.nanoSeconds = static_cast<double>(position) / rate * 1.0e9;
        time.ppqPos = ppq;
        time.tempo = kTempo;
        time.barStartPos = std::floor(ppq / kBeatsPerBar) * kBeatsPerBar;
        time.timeSigNumerator = kBeatsPerBar;
        time.timeSigDenominator = 4;
        time.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid |
                     kVstBarsValid | kVstTimeSigValid | (position == 0 ? kVstTransportChanged : 0);
        host.sendEvents(blockEvents);
        host.process(frames);
        bool written = false;
        // Read from the host rather than assumed, since the double precision asked for is not
        // necessarily granted.
        if (host.usesDoublePrecision())
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                doubleOutputs[size_t(c)] = host.outputDouble(c);
            }
            written = writer.write(doubleOutputs.data(), frames, error);
        }
        else
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                floatOutputs[size_t(c)] = host.output(c);
            }
            written = writer.write(floatOutputs.data(), frames, error);
        }
        // Returns without a commit; the output is not put in place and disarm clears the interrupt
        // registration.
        if (!written)
        {
            return false;
        }
        position += frames;
    }
    return writer.commit(error);
}

int parseOptions(const std::vector<std::string>& arguments, Options& options, bool& helped)
{
    ArgumentReader reader(arguments);
    std::string value;
    auto bad = [](const std::string& message)
    {
        reportError("render-programs: " + message);
        return kExitUsage;
    };
    // Parses the shared `value` into `target` within [low, high]; returns kExitUsage after
    // reporting, else kExitOk.
    auto wholeNumber = [&](const char* name, int64_t low, int64_t high, int64_t& target)
    {
        if (!parseInt(value, target) || target < low || target > high)
        {
            return bad(std::string(name) + " expects a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high) + ", got '" + value + "'");
        }
        return kExitOk;
    };
    while (!reader.done())
    {
        if (reader.endOfOptions())
        {
            continue;
        }
        if (reader.flag("--help") || reader.flag("-h"))
        {
            std::fputs(kHelp, stdout);
            helped = true;
            return kExitOk;
        }
        int status = kExitOk;
        // --out and --fxb are written straight into the options; this command takes neither
        // --program nor --fxp.
        const bool stored =
            reader.option("--out", options.folder) || reader.option("--fxb", options.selection.fxb);
        if (stored)
        {
            // the value is in place
        }
        else if (reader.option("--rate", value))
        {
            // When the option lacked its value, parsing is skipped so that the reader's own error
            // is reported below.
            status = reader.failed() ? kExitOk : wholeNumber("--rate", 1, kMaxRate, options.rate);
        }
        else if (reader.option("--block", value))
        {
            status =
                reader.failed() ? kExitOk : wholeNumber("--block", 1, kMaxBlock, options.block);
        }
        else if (reader.option("--tail", value))
        {
            if (!reader.failed() &&
                (!parseDouble(value, options.tailSeconds) || options.tailSeconds < 0.0 ||
                 options.tailSeconds > kMaxTailSeconds))
            {
                return bad("--tail expects seconds from 0 to " + formatFixed(kMaxTailSeconds, 0) +
                           ", got '" + value + "'");
            }
        }
        else if (reader.option("--format", value))
        {
            if (!reader.failed() && !parseSampleFormat(value, options.format))
            {
                return bad("--format expects pcm16, pcm24, float32 or float64, got '" + value +
                           "'");
            }
        }
        else if (reader.looksLikeOption())
        {
            return bad("unknown option '" + reader.peek() + "'");
        }
        else if (options.plugin.empty())
        {
            options.plugin = reader.take();
        }
        else
        {
            return bad("more than one plug-in given");
        }
        // A range error is returned before the reader's state is looked at.
        if (status != kExitOk)
        {
            return status;
        }
        if (reader.failed())
        {
            return bad(reader.error());
        }
    }
    if (options.folder.empty())
    {
        return bad("no output folder given (--out FOLDER)");
    }
    if (options.plugin.empty())
    {
        options.plugin = defaultPluginPath();
    }
    return kExitOk;
}
} // namespace

int runRenderPrograms(const std::vector<std::string>& arguments)
{
    Options options;
    bool helped = false;
    if (const int status = parseOptions(arguments, options, helped); status != kExitOk || helped)
    {
        return status;
    }
    std::error_code ec;
    // The error_code overloads report through `ec` instead of throwing; an existing folder is no
    // error, and a path that is a file is caught by is_directory.
    std::filesystem::create_directories(options.folder, ec);
    if (ec || !std::filesystem::is_directory(options.folder, ec))
    {
        reportError("cannot use '" + options.folder +
                    "' as the output folder: " + (ec ? ec.message() : "it is not a folder"));
        return kExitFailure;
    }

    // Each program plays on a fresh instance, so no note, tail or modulation phase of one
    // program reaches the next.
    auto prepare = [&](PluginHost& host, std::string& error)
    {
        if (!host.load(options.plugin))
        {
            error = host.error();
            return false;
        }
        if (host.effect().numOutputs < 1)
        {
            error = "plug-in '" + options.plugin + "' has no audio outputs";
            return false;
        }
        host.setProcessing(static_cast<double>(options.rate), static_cast<int32_t>(options.block));
        return applyProgramSelection(host, options.selection, error);
    };
    std::string error;
    int32_t count = 0;
    {
        PluginHost host;
        if (!prepare(host, error))
        {
            reportError(error);
            return kExitFailure;
        }
        count = host.programCount();
    }

    const bool showProgress = platform::isStandardErrorTerminal();
    size_t shownLength = 0;
    // A plug-in that reports no programs renders nothing and still exits successfully.
    for (int32_t index = 0; index < count; ++index)
    {
        PluginHost host;
        if (!prepare(host, error))
        {
            reportError(error);
            return kExitFailure;
        }
        // Set after prepare(), so a bank from --fxb is loaded before its program is picked.
        host.setProgram(index);
        const std::string name = host.programName(index);
        const Phrase phrase = phraseFor(name);
        const std::string fileName = safeFileName(index, count, name);
        if (showProgress)
        {
            // One line, rewritten in place; spaces cover a longer line shown before.
            std::string line = "[" + std::to_string(index + 1) + "/" + std::to_string(count) +
                               "] " + name + " (" + phrase.description + ")";
            const size_t length = line.size();
            // Pads with spaces to the previous line's length; e.g. a 25-character line after a
            // 30-character one gets 5 spaces.
            line.append(shownLength > length ? shownLength - length : 0, ' ');
            shownLength = length;
            std::fprintf(stderr, "\r%s", line.c_str());
            std::fflush(stderr);
        }
        // Asks for double precision on every program; renderPhrase writes whichever precision the
        // host then uses.
        host.useDoublePrecision(true);
        host.resume();
        const std::string path = (std::filesystem::path(options.folder) / fileName).string();
        if (!renderPhrase(host, phrase, options, path, error))
        {
            if (showProgress)
            {
                std::fputc('\n', stderr);
            }
            reportError(error);
            return kExitFailure;
        }
        // Each finished file name goes to stdout, one a line, apart from the progress on stderr.
        std::printf("%s\n", fileName.c_str());
    }
    if (showProgress)
    {
        std::fputc('\n', stderr);
    }
    std::fflush(stdout);
    return kExitOk;
}

} // namespace vantrel::host
