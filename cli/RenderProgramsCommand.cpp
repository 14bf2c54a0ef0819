// `render-programs`: plays a short phrase through every program of a bank into a folder of WAV
// files, for listening through a bank. The phrase suits the program's category, which the name's
// prefix gives ("LED:" lead, "PAD:" pad, "KEY:" keys, "BAS:" bass, "DRM:" drum, "SEQ:"
// sequence, "SFX:" effect). The transport runs at 120 beats a minute throughout, so
// tempo-synchronised modulation moves.
#include "cli/CommandDefaults.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/ProgramOptions.h"
#include "cli/ProgramOverview.h"
#include "cli/ProgramPhrases.h"
#include "cli/Spectrogram.h"
#include "hostkit/PluginHost.h"
#include "hostkit/PluginPresets.h"
#include "hostkit/WavWriter.h"
#include "platform/Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vantrel::host
{

namespace
{
// Given to the option table as the command's description.
const char* const kAbout =
    "usage: vantrel-render render-programs [PLUGIN] --out FOLDER [OPTIONS]\n"
    "\n"
    "Renders every program of the plug-in's bank (or of --fxb FILE) into FOLDER, one WAV file\n"
    "a program, named after its number and name. Each plays a phrase chosen by the name's\n"
    "prefix: LED: a melody, PAD: a chord held 4 s, KEY: a few chords, BAS: a bass line,\n"
    "DRM: single hits, SEQ: one note held 8 s, SFX: one long note, others a short phrase; the\n"
    "transport runs at 120 beats a minute. A program with a source selector on the wheel\n"
    "(MW, MW+) hears the wheel brought half way up during the first beat. Beside the WAV\n"
    "files, index.html lists every program with its level (RMS over the phrase, peak), stereo\n"
    "width, loudest octave band, spectral centroid, attack time and DC offset, each marked\n"
    "where it falls outside its category's window, and a spectrogram picture. PLUGIN defaults\n"
    "to ~/.vst/vantrel.so.\n";

constexpr double kDefaultTailSeconds = 2.0;
// Caps --tail at one minute for each program.
constexpr double kMaxTailSeconds = 60.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr size_t kWavExtensionLength = 4; // ".wav"
// File names: the safe form of a program name is cut to this many characters.
constexpr size_t kMaxNameInFile = 60;

// Letters, digits, '-' and '_' are kept; every other run of characters becomes one '-'.
std::string safeFileName(int32_t index, int32_t count, const std::string& name)
{
    // Kept characters are copied. A run of other characters adds one '-', and only after something
    // was kept, so leading punctuation is dropped. For example, "LED: Saw Lead!" becomes
    // "LED-Saw-Lead-" here, and the trailing '-' goes below.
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
    // Cut before the trailing dashes are trimmed, so a cut that ends on '-' still leaves no dash
    // at the end.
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
    // std::min keeps the pad count from underflowing when the index is already wider than the
    // width.
    number.insert(0, width - std::min(width, number.size()), '0');
    // A name with nothing left to keep gives just the number, such as "07.wav".
    return number + (safe.empty() ? "" : "-" + safe) + ".wav";
}

// Unlike `render`, there is one fixed block size here rather than a pattern.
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

// Renders one phrase through a prepared, resumed plug-in into `path`; `meter` hears it too.
bool renderPhrase(PluginHost& host, const Phrase& phrase, const Options& options,
                  const std::string& path, LevelMeter& meter, std::string& error)
{
    // For example, at 48000 Hz and a tempo of 120 this is 48000 * 60 / 120 = 24000 samples a beat.
    const auto rate = static_cast<double>(options.rate);
    const double samplesPerBeat = rate * kSecondsPerMinute / kPhraseTempo;
    const std::vector<PhraseEvent> timeline = phraseEvents(phrase, samplesPerBeat);
    // The phrase's end in samples, plus one frame, plus the tail. An 8-beat phrase at 24000
    // samples a beat with a 2 s tail at 48 kHz gives 192000 + 1 + 96000 = 288001 frames.
    const int64_t totalFrames = std::llround(phraseEndBeat(phrase) * samplesPerBeat) + 1 +
                                std::llround(options.tailSeconds * rate);

    // prepare refused plug-ins without outputs, so there is at least one channel.
    const int32_t channels = host.effect().numOutputs;
    WavWriter writer;
    if (!writer.open(path, channels, static_cast<int32_t>(options.rate), options.format, error))
    {
        return false;
    }
    // As `render` does: stopped halfway, no hidden file stays behind.
    platform::removeFileOnInterrupt(writer.temporaryPath());
    // Its destructor drops the interrupt registration on every way out of this function, failures
    // included.
    struct Disarm
    {
        ~Disarm() { platform::removeFileOnInterrupt(std::string()); }
    } disarm;
    std::vector<MidiMessage> blockEvents;
    // Allocated once and refilled each block with the host's current output buffers.
    std::vector<const double*> doubleOutputs(size_t(channels), nullptr);
    std::vector<const float*> floatOutputs(size_t(channels), nullptr);
    // Index of the next timeline event still to send. Events are taken only from the front, so the
    // timeline must be in sample order.
    size_t next = 0;
    for (int64_t position = 0; position < totalFrames;)
    {
        // Only the last block is shorter. For 288001 frames in blocks of 512, that is 288001 - 562
        // * 512 = 257 frames.
        const auto frames = static_cast<int32_t>(std::min(options.block, totalFrames - position));
        blockEvents.clear();
        // Every event due before the end of this block goes in, with its offset measured from the
        // block's start.
        while (next < timeline.size() && timeline[next].sample < position + frames)
        {
            MidiMessage message;
            message.offset = static_cast<int32_t>(timeline[next].sample - position);
            message.status = timeline[next].bytes[0];
            message.data1 = timeline[next].bytes[1];
            message.data2 = timeline[next].bytes[2];
            blockEvents.push_back(message);
            ++next;
        }
        // The host time is rewritten in place for every block. The transport always reports
        // playing at the phrase tempo.
        VstTimeInfo& time = host.timeInfo();
        const double ppq = static_cast<double>(position) / samplesPerBeat;
        time.samplePos = static_cast<double>(position);
        time.sampleRate = rate;
        time.nanoSeconds = static_cast<double>(position) / rate * 1.0e9;
        time.ppqPos = ppq;
        time.tempo = kPhraseTempo;
        // The bar start is ppq rounded down to a whole bar. With 4 beats a bar, ppq 9.5 gives 8.
        time.barStartPos = std::floor(ppq / kPhraseBeatsPerBar) * kPhraseBeatsPerBar;
        time.timeSigNumerator = kPhraseBeatsPerBar;
        time.timeSigDenominator = 4;
        time.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid |
                     kVstBarsValid | kVstTimeSigValid | (position == 0 ? kVstTransportChanged : 0);
        // The events go before process, so they land in the block they were gathered for.
        host.sendEvents(blockEvents);
        host.process(frames);
        bool written = false;
        // The branch follows what the host reports, even though double precision was asked for
        // before resume.
        if (host.usesDoublePrecision())
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                doubleOutputs[size_t(c)] = host.outputDouble(c);
            }
            written = writer.write(doubleOutputs.data(), frames, error);
            // The meter gets exactly the frames written to the file.
            meter.add(doubleOutputs.data(), channels, frames);
        }
        else
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                floatOutputs[size_t(c)] = host.output(c);
            }
            written = writer.write(floatOutputs.data(), frames, error);
            meter.add(floatOutputs.data(), channels, frames);
        }
        if (!written)
        {
            return false;
        }
        position += frames;
    }
    // Until commit, the frames exist only at the writer's temporary path.
    return writer.commit(error);
}

// [main thread] The option table, read: nothing to go on, else the status to leave with.
std::optional<int> parseOptions(const std::vector<std::string>& arguments, Options& options)
{
    const OptionTable table(
        "render-programs", kAbout,
        {{
            {"--out", "FOLDER",
             "where the files go (created when missing; files there of the\n"
             "same names are replaced)",
             text(options.folder)},
            {"--fxb", "FILE", "render the programs of this bank file", text(options.selection.fxb)},
            rateOption(options.rate),
            blockOption(options.block),
            {"--tail", "SECONDS", "time rendered after the phrase ends (default 2)",
             decimal(options.tailSeconds, 0.0, kMaxTailSeconds, "seconds")},
            formatOption(options.format),
        }},
        onePlain(options.plugin, "more than one plug-in given"));
    if (const std::optional<int> status = table.read(arguments))
    {
        return status;
    }
    // The folder is required; the plug-in falls back to the default path.
    if (options.folder.empty())
    {
        reportError("render-programs: no output folder given (--out FOLDER)");
        return kExitUsage;
    }
    if (options.plugin.empty())
    {
        options.plugin = defaultPluginPath();
    }
    return std::nullopt;
}
} // namespace

// The flow is: parse the options, make the folder, count the programs on one instance, then render
// each program on its own fresh instance. It ends by writing the overview page. The first failure,
// except a spectrogram, stops the whole run.
int runRenderPrograms(const std::vector<std::string>& arguments)
{
    Options options;
    if (const std::optional<int> status = parseOptions(arguments, options))
    {
        return *status;
    }
    std::error_code ec;
    // The is_directory check catches a path that already exists as a file, where
    // create_directories leaves no error.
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
        // Refused here, because renderPhrase sizes its buffers and WAV channels from numOutputs.
        if (host.effect().numOutputs < 1)
        {
            error = "plug-in '" + options.plugin + "' has no audio outputs";
            return false;
        }
        // Processing is set before the bank or program selection is applied.
        host.setProcessing(static_cast<double>(options.rate), static_cast<int32_t>(options.block));
        return applyProgramSelection(host, options.selection, error);
    };
    std::string error;
    int32_t count = 0;
    {
        // An instance used only to learn the program count after the selection is applied. Its
        // scope ends before the loop loads its own instances.
        PluginHost host;
        if (!prepare(host, error))
        {
            reportError(error);
            return kExitFailure;
        }
        count = host.programCount();
    }

    std::vector<OverviewRow> rows;
    bool pictureWarned = false;
    const bool showProgress = platform::isStandardErrorTerminal();
    size_t shownLength = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        PluginHost host;
        if (!prepare(host, error))
        {
            reportError(error);
            return kExitFailure;
        }
        // The program is chosen before its name and parameter displays are read, so those describe
        // this program.
        host.setProgram(index);
        const std::string name = host.programName(index);
        // A program that listens to the wheel gets it moved, as a player would; one with its
        // ensemble on is held to the wide sounds' width.
        bool wheel = false;
        bool ensemble = false;
        // The flags are set if any parameter matches; once set, later parameters cannot clear
        // them.
        for (int32_t parameter = 0; parameter < host.parameterCount(); ++parameter)
        {
            const std::string parameterName = host.parameterName(parameter);
            const std::string display = host.parameterDisplay(parameter);
            wheel = wheel || selectsModWheel(parameterName, display);
            ensemble = ensemble || showsEnsembleOn(parameterName, display);
        }
        const Phrase phrase = phraseFor(name, wheel);
        const std::string fileName = safeFileName(index, count, name);
        // Progress is shown only on a terminal; stdout still gets one file name per line.
        if (showProgress)
        {
            // One line, rewritten in place; spaces cover a longer line shown before.
            std::string line = "[" + std::to_string(index + 1) + "/" + std::to_string(count) +
                               "] " + name + " (" + phrase.description + ")";
            const size_t length = line.size();
            // If a 40-character line was shown before and this one has 30 characters, 10 spaces
            // are added to cover the rest.
            line.append(shownLength > length ? shownLength - length : 0, ' ');
            shownLength = length;
            std::fprintf(stderr, "\r%s", line.c_str());
            std::fflush(stderr);
        }
        // Double precision is asked for before resume, on every fresh instance.
        host.useDoublePrecision(true);
        host.resume();
        const std::string path = (std::filesystem::path(options.folder) / fileName).string();
        const auto rate = static_cast<double>(options.rate);
        // The meter is sized to the phrase alone, without the extra frame or the tail.
        LevelMeter meter(
            std::llround(phraseEndBeat(phrase) * rate * kSecondsPerMinute / kPhraseTempo));
        if (!renderPhrase(host, phrase, options, path, meter, error))
        {
            if (showProgress)
            {
                std::fputc('\n', stderr);
            }
            reportError(error);
            return kExitFailure;
        }
        std::printf("%s\n", fileName.c_str());

        const double samplesPerBeat = rate * kSecondsPerMinute / kPhraseTempo;
        const PhraseNote first = firstNote(phrase);
        // The first note's start and length are converted to samples for the attack figures.
        OverviewRow row{index,
                        name,
                        programKind(name),
                        wheel,
                        ensemble,
                        meter.figures(rate, std::llround(first.startBeat * samplesPerBeat),
                                      std::llround(first.lengthBeats * samplesPerBeat)),
                        fileName,
                        {}};
        // The picture is named after the WAV file; without it the row still tells the level.
        std::string pictureFile =
            fileName.substr(0, fileName.size() - kWavExtensionLength) + ".png";
        // "07-LED-Saw-Lead.wav" gives the picture "07-LED-Saw-Lead.png" beside it.
        std::string pictureError;
        if (writeSpectrogramPng(meter.mono(), rate,
                                (std::filesystem::path(options.folder) / pictureFile).string(),
                                pictureError))
        {
            row.pictureFile = pictureFile;
        }
        else if (!pictureWarned)
        {
            reportError("render-programs: no spectrograms: " + pictureError);
            pictureWarned = true;
        }
        rows.push_back(row);
    }
    if (showProgress)
    {
        std::fputc('\n', stderr);
    }
    // The page is written only after every WAV file. A failure here fails the command, with the
    // WAV files already written.
    if (!writeOverviewPage(options.folder, "Programs of " + options.plugin, rows, error))
    {
        reportError(error);
        return kExitFailure;
    }
    std::fflush(stdout);
    return kExitOk;
}

} // namespace vantrel::host
