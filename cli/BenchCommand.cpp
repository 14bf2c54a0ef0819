// `bench`: whole-instrument throughput. Holds many keys for a while, several times over, and
// reports the median speed against real time and the cost of one voice for one sample.
#include "cli/CommandDefaults.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ProgramOptions.h"
#include "hostkit/PluginHost.h"
#include "hostkit/PluginPresets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace vantrel::host
{

namespace
{
const char* const kHelp =
    "usage: vantrel-render bench [PLUGIN] [OPTIONS]\n"
    "\n"
    "Holds KEYS distinct notes for SECONDS, REPEATS times, and prints the median speed\n"
    "(seconds of audio per second of processing) and nanoseconds per voice-sample.\n"
    "PLUGIN defaults to ~/.vst/vantrel.so.\n"
    "\n"
    "options:\n"
    "  --keys K             notes held at once, 1 to 128 (default 64)\n"
    "  --seconds S          audio rendered per repeat (default 10)\n"
    "  --repeats R          timed repeats (default 5)\n"
    "  --rate HZ            sample rate (default 48000)\n"
    "  --block N            frames per block (default 512)\n"
    "  --case NAME          parameter preset, set by parameter name:\n"
    "                         default            the plug-in as loaded\n"
    "                         square-cutoff-mod  square wave, cutoff swept by MG1 at its\n"
    "                                            fastest rate (a new cutoff every sample)\n"
    "                         everything         resonators, ensemble, amplitude modulation,\n"
    "                                            both VCAs, MG1 at audio rate on pitch and cutoff\n"
    "%s"
    "  --set NAME=VALUE     as for render, applied after the case; repeatable\n"
    "  --double / --float   processing precision (default: double when offered)\n";

constexpr int64_t kDefaultKeys = 64;
constexpr double kDefaultSeconds = 10.0;
constexpr int64_t kDefaultRepeats = 5;
constexpr int64_t kMaxKeys = 128;
constexpr double kMaxSeconds = 3600.0;
// An untimed run first, so caches, lazily built tables and page faults are behind us.
constexpr double kWarmUpSeconds = 0.5;
// The held keys are centred on middle C (MIDI note 60).
constexpr int kMiddleC = 60;
constexpr uint8_t kVelocity = 100;
// Controller 123: all notes off.
constexpr uint8_t kAllNotesOff = 123;
constexpr double kNanosecondsPerSecond = 1.0e9;

struct BenchCase
{
    const char* name;
    std::vector<ParameterChoice> settings;
};

// Values are normalised (0..1) or display texts. "MG1 Freq" at 1 is its top rate (1500 Hz), so
// the cutoff modulation moves every sample; at 0.8 (about 390 Hz) it is an audio-rate modulator.
const BenchCase kCases[] = {
    {"default", {}},
    {"square-cutoff-mod",
     {{"Waveform", "Square"}, {"fC Mod", "1"}, {"fC MG1", "1"}, {"MG1 Freq", "1"}}},
    {"everything",
     {{"RS Int", "0.5"},
      {"Ensembl", "1"},
      {"AM Mod", "1"},
      {"AM Int", "0.5"},
      {"VCA1 GEG", "1"},
      {"VCA2 VP1", "1"},
      {"MG1 Freq", "0.8"},
      {"FM Mod", "1"},
      {"FM MG1", "0.3"},
      {"fC Mod", "1"},
      {"fC MG1", "0.5"}}},
};

struct BenchOptions
{
    std::string plugin;
    int64_t keys = kDefaultKeys;
    double seconds = kDefaultSeconds;
    int64_t repeats = kDefaultRepeats;
    int64_t rate = kDefaultRate;
    int64_t block = kDefaultBlock;
    const BenchCase* benchCase = &kCases[0];
    ProgramSelection programs;
    std::vector<ParameterChoice> choices;
    int precision = 0; // 0 automatic, 1 single, 2 double
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Renders `frames` frames, starting the held keys in the first block; returns the seconds taken.
double play(PluginHost& host, const std::vector<MidiMessage>& start, int64_t frames, int32_t block)
{
    const auto begin = std::chrono::steady_clock::now();
    host.sendEvents(start);
    for (int64_t done = 0; done < frames;)
    {
        const auto count = static_cast<int32_t>(std::min<int64_t>(block, frames - done));
        host.process(count);
        done += count;
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - begin).count();
}
} // namespace

int runBench(const std::vector<std::string>& arguments)
{
    BenchOptions options;
    ArgumentReader reader(arguments);
    std::string value;
    auto bad = [](const std::string& message)
    {
        reportError("bench: " + message);
        return kExitUsage;
    };
    auto readInt = [&](const char* name, int64_t low, int64_t high, int64_t& target)
    {
        if (!parseInt(value, target) || target < low || target > high)
        {
            reportError(std::string("bench: ") + name + " expects a whole number from " +
                        std::to_string(low) + " to " + std::to_string(high) + ", got '" + value +
                        "'");
            return false;
        }
        return true;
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
            return kExitOk;
        }
        if (reader.flag("--double"))
        {
            options.precision = 2;
        }
        else if (reader.flag("--float"))
        {
            options.precision = 1;
        }
        else if (reader.option("--keys", value))
        {
            if (!reader.failed() && !readInt("--keys", 1, kMaxKeys, options.keys))
            {
                return kExitUsage;
            }
        }
        else if (reader.option("--repeats", value))
        {
            if (!reader.failed() && !readInt("--repeats", 1, 1000, options.repeats))
            {
                return kExitUsage;
            }
        }
        else if (reader.option("--rate", value))
        {
            if (!reader.failed() && !readInt("--rate", 1, kMaxRate, options.rate))
            {
                return kExitUsage;
            }
        }
        else if (reader.option("--block", value))
        {
            if (!reader.failed() && !readInt("--block", 1, kMaxBlock, options.block))
            {
                return kExitUsage;
            }
        }
        else if (reader.option("--seconds", value))
        {
            if (!reader.failed() && (!parseDouble(value, options.seconds) ||
                                     options.seconds <= 0.0 || options.seconds > kMaxSeconds))
            {
                return bad("--seconds expects a duration above 0 and up to " +
                           formatFixed(kMaxSeconds, 0) + ", got '" + value + "'");
            }
        }
        else if (reader.option("--case", value))
        {
            const auto found = std::find_if(std::begin(kCases), std::end(kCases),
                                            [&](const BenchCase& c) { return value == c.name; });
            if (!reader.failed() && found == std::end(kCases))
            {
                return bad("--case expects default, square-cutoff-mod or everything, got '" +
                           value + "'");
            }
            options.benchCase = found;
        }
        else if (takeProgramOption(reader, options.programs))
        {
            // the value is in place
        }
        else if (reader.option("--set", value))
        {
            ParameterChoice choice;
            std::string error;
            if (!reader.failed() && !parseParameterChoice(value, choice, error))
            {
                return bad(error);
            }
            options.choices.push_back(choice);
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
        if (reader.failed())
        {
            return bad(reader.error());
        }
    }
    if (options.plugin.empty())
    {
        options.plugin = defaultPluginPath();
    }

    PluginHost host;
    if (!host.load(options.plugin))
    {
        reportError(host.error());
        return kExitFailure;
    }
    if (options.precision == 2 && !host.canProcessDouble())
    {
        reportError("plug-in '" + options.plugin + "' does not offer double-precision processing");
        return kExitFailure;
    }
    const auto block = static_cast<int32_t>(options.block);
    host.setProcessing(static_cast<double>(options.rate), block);
    std::string error;
    if (!applyProgramSelection(host, options.programs, error) ||
        !applyParameterChoices(host, options.benchCase->settings, error) ||
        !applyParameterChoices(host, options.choices, error))
    {
        reportError(error);
        return kExitFailure;
    }
    host.useDoublePrecision(options.precision != 1);
    host.resume();

    const int firstKey = static_cast<int>(
        std::clamp<int64_t>(kMiddleC - options.keys / 2, 0, kMaxKeys - options.keys));
    std::vector<MidiMessage> start;
    start.push_back({0, kControlChange, kAllNotesOff, 0});
    for (int64_t k = 0; k < options.keys; ++k)
    {
        start.push_back({0, kNoteOn, static_cast<uint8_t>(firstKey + k), kVelocity});
    }

    const auto rate = static_cast<double>(options.rate);
    const auto frames = static_cast<int64_t>(options.seconds * rate + 0.5);
    play(host, start, static_cast<int64_t>(kWarmUpSeconds * rate), block);

    std::printf("plug-in: %s\n", host.effectName().c_str());
    std::printf("case: %s, keys: %lld, seconds: %s, rate: %lld, block: %d, precision: %s\n",
                options.benchCase->name, static_cast<long long>(options.keys),
                formatFixed(options.seconds, 2).c_str(), static_cast<long long>(options.rate),
                block, host.usesDoublePrecision() ? "double" : "single");
    std::vector<double> speeds;
    std::vector<double> voiceSampleCosts;
    for (int64_t r = 0; r < options.repeats; ++r)
    {
        const double taken = play(host, start, frames, block);
        const double audio = static_cast<double>(frames) / rate;
        speeds.push_back(audio / taken);
        voiceSampleCosts.push_back(
            taken * kNanosecondsPerSecond /
            (static_cast<double>(frames) * static_cast<double>(options.keys)));
        std::printf("repeat %lld: %sx real time, %s ns per voice-sample\n",
                    static_cast<long long>(r + 1), formatFixed(speeds.back(), 2).c_str(),
                    formatFixed(voiceSampleCosts.back(), 3).c_str());
    }
    std::printf("median: %sx real time, %s ns per voice-sample\n",
                formatFixed(median(speeds), 2).c_str(),
                formatFixed(median(voiceSampleCosts), 3).c_str());
    std::fflush(stdout);
    return kExitOk;
}

} // namespace vantrel::host
