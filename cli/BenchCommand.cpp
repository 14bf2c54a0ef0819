// `bench`: whole-instrument throughput. Holds many keys for a while, several times over, and
// reports the median speed against real time and the cost of one voice for one sample.
#include "cli/CommandDefaults.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/ProgramOptions.h"
#include "hostkit/PluginHost.h"
#include "hostkit/PluginPresets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::host
{

namespace
{
const char* const kAbout =
    "usage: vantrel-render bench [PLUGIN] [OPTIONS]\n"
    "\n"
    "Holds KEYS distinct notes for SECONDS, REPEATS times, and prints the median speed\n"
    "(seconds of audio per second of processing) and nanoseconds per voice-sample, on the\n"
    "clock and in processor time (which leaves out waits for a busy processor).\n"
    "PLUGIN defaults to ~/.vst/vantrel.so.\n";

constexpr int64_t kDefaultKeys = 64;
// The smaller chords that "--case all" plays beside KEYS.
constexpr int64_t kFewKeys = 8;
constexpr int64_t kSomeKeys = 32;
constexpr double kDefaultSeconds = 10.0;
constexpr int64_t kDefaultRepeats = 5;
constexpr int64_t kMaxKeys = 128;
constexpr int64_t kMaxRepeats = 1000;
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
    bool allCases = false;
    ProgramSelection programs;
    std::vector<ParameterChoice> choices;
    Precision precision = Precision::Automatic;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Seconds a run took on the clock and in processor time. On a machine shared with other work
// the clock counts the waits for a processor too; the processor time does not.
struct Taken
{
    double wall;
    double processor;
};

// Renders `frames` frames, starting the held keys in the first block.
Taken play(PluginHost& host, const std::vector<MidiMessage>& start, int64_t frames, int32_t block)
{
    const std::clock_t processorBegin = std::clock();
    const auto begin = std::chrono::steady_clock::now();
    host.sendEvents(start);
    for (int64_t done = 0; done < frames;)
    {
        const auto count = static_cast<int32_t>(std::min<int64_t>(block, frames - done));
        host.process(count);
        done += count;
    }
    const auto end = std::chrono::steady_clock::now();
    const std::clock_t processorEnd = std::clock();
    return {std::chrono::duration<double>(end - begin).count(),
            static_cast<double>(processorEnd - processorBegin) / CLOCKS_PER_SEC};
}

// One plug-in instance playing one case with its held keys.
struct Contender
{
    const BenchCase* benchCase = nullptr;
    int64_t keys = 0;
    std::unique_ptr<PluginHost> host;
    std::vector<MidiMessage> start;
    std::vector<double> speeds;           // seconds of audio per second on the clock
    std::vector<double> voiceSampleCosts; // clock nanoseconds per voice-sample
    std::vector<double> processorSpeeds;  // the same two in processor time
    std::vector<double> processorCosts;
};

// Loads and sets up c's instance for its case and keys and plays the untimed warm-up.
bool prepare(Contender& c, const BenchOptions& options, std::string& error)
{
    c.host = std::make_unique<PluginHost>();
    PluginHost& host = *c.host;
    if (!host.load(options.plugin))
    {
        error = host.error();
        return false;
    }
    if (options.precision == Precision::Double && !host.canProcessDouble())
    {
        error = "plug-in '" + options.plugin + "' does not offer double-precision processing";
        return false;
    }
    const auto block = static_cast<int32_t>(options.block);
    host.setProcessing(static_cast<double>(options.rate), block);
    if (!applyProgramSelection(host, options.programs, error) ||
        !applyParameterChoices(host, c.benchCase->settings, error) ||
        !applyParameterChoices(host, options.choices, error))
    {
        return false;
    }
    host.useDoublePrecision(options.precision != Precision::Single);
    host.resume();

    const int firstKey =
        static_cast<int>(std::clamp<int64_t>(kMiddleC - c.keys / 2, 0, kMaxKeys - c.keys));
    c.start.push_back({0, kControlChange, kAllNotesOff, 0});
    for (int64_t k = 0; k < c.keys; ++k)
    {
        c.start.push_back({0, kNoteOn, static_cast<uint8_t>(firstKey + k), kVelocity});
    }
    const auto rate = static_cast<double>(options.rate);
    play(host, c.start, static_cast<int64_t>(kWarmUpSeconds * rate), block);
    return true;
}

// "95.20x real time, 3.287 ns per voice-sample (processor time: 97.10x, 3.222 ns)"
std::string speedText(double speed, double cost, double processorSpeed, double processorCost)
{
    return formatFixed(speed, 2) + "x real time, " + formatFixed(cost, 3) +
           " ns per voice-sample (processor time: " + formatFixed(processorSpeed, 2) + "x, " +
           formatFixed(processorCost, 3) + " ns)";
}

std::string joined(const std::vector<int64_t>& values)
{
    std::string text;
    for (const int64_t v : values)
    {
        text += (text.empty() ? "" : ", ") + std::to_string(v);
    }
    return text;
}
} // namespace

int runBench(const std::vector<std::string>& arguments)
{
    BenchOptions options;
    const OptionTable table(
        "bench", kAbout,
        {{
             {"--keys", "K", "notes held at once, 1 to 128 (default 64)",
              wholeNumber(options.keys, 1, kMaxKeys)},
             {"--seconds", "S", "audio rendered per repeat (default 10)",
              decimal(options.seconds, 0.0, kMaxSeconds, "a duration", true)},
             {"--repeats", "R", "timed repeats (default 5)",
              wholeNumber(options.repeats, 1, kMaxRepeats)},
             rateOption(options.rate),
             blockOption(options.block),
             {"--case", "NAME",
              "parameter preset, set by parameter name:\n"
              "  default            the plug-in as loaded\n"
              "  square-cutoff-mod  square wave, cutoff swept by MG1 at its\n"
              "                     fastest rate (a new cutoff every sample)\n"
              "  everything         resonators, ensemble, amplitude modulation,\n"
              "                     both VCAs, MG1 at audio rate on pitch and cutoff\n"
              "  all                the three above with 8, 32 and KEYS keys, one\n"
              "                     instance each, played in interleaved rounds\n"
              "                     (REPEATS of them), with each case's speed as\n"
              "                     a ratio of default's",
              readWith(
                  [&options](const std::string& name)
                  {
                      const auto found =
                          std::find_if(std::begin(kCases), std::end(kCases),
                                       [&](const BenchCase& c) { return name == c.name; });
                      options.allCases = name == "all";
                      options.benchCase = options.allCases ? &kCases[0] : found;
                      return found != std::end(kCases) || options.allCases;
                  },
                  "default, square-cutoff-mod, everything or all")},
         },
         programOptions(options.programs),
         {
             {"--set", "NAME=VALUE", "as for render, applied after the case; repeatable",
              parameterChoice(options.choices)},
         },
         precisionOptions(options.precision)},
        onePlain(options.plugin, "more than one plug-in given"));
    if (const std::optional<int> status = table.read(arguments))
    {
        return *status;
    }
    if (options.plugin.empty())
    {
        options.plugin = defaultPluginPath();
    }

    std::vector<int64_t> keyCounts = {options.keys};
    std::vector<const BenchCase*> cases = {options.benchCase};
    if (options.allCases)
    {
        // Fewer keys beside the chosen count show what one voice costs apart from the rest.
        keyCounts = {kFewKeys, kSomeKeys};
        if (options.keys != kFewKeys && options.keys != kSomeKeys)
        {
            keyCounts.push_back(options.keys);
        }
        cases.clear();
        for (const BenchCase& c : kCases)
        {
            cases.push_back(&c);
        }
    }

    // One instance per case and key count, each warmed up before the first timed round.
    std::vector<Contender> contenders;
    for (const int64_t keys : keyCounts)
    {
        for (const BenchCase* benchCase : cases)
        {
            Contender c;
            c.benchCase = benchCase;
            c.keys = keys;
            std::string error;
            if (!prepare(c, options, error))
            {
                reportError(error);
                return kExitFailure;
            }
            contenders.push_back(std::move(c));
        }
    }

    const auto rate = static_cast<double>(options.rate);
    const auto frames = static_cast<int64_t>(options.seconds * rate + 0.5);
    const auto block = static_cast<int32_t>(options.block);
    PluginHost& first = *contenders.front().host;
    std::printf("plug-in: %s\n", first.effectName().c_str());
    if (options.allCases)
    {
        std::printf("case: all, keys: %s, seconds: %s, rate: %lld, block: %d, precision: %s\n",
                    joined(keyCounts).c_str(), formatFixed(options.seconds, 2).c_str(),
                    static_cast<long long>(options.rate), block,
                    first.usesDoublePrecision() ? "double" : "single");
    }
    else
    {
        std::printf("case: %s, keys: %lld, seconds: %s, rate: %lld, block: %d, precision: %s\n",
                    options.benchCase->name, static_cast<long long>(options.keys),
                    formatFixed(options.seconds, 2).c_str(), static_cast<long long>(options.rate),
                    block, first.usesDoublePrecision() ? "double" : "single");
    }
    // Rounds: every instance plays once per round, so a machine that slows down for a while
    // slows every case alike and the ratios stay fair.
    for (int64_t r = 0; r < options.repeats; ++r)
    {
        for (Contender& c : contenders)
        {
            const Taken taken = play(*c.host, c.start, frames, block);
            const double audio = static_cast<double>(frames) / rate;
            const double voiceSamples = static_cast<double>(frames) * static_cast<double>(c.keys);
            c.speeds.push_back(audio / taken.wall);
            c.voiceSampleCosts.push_back(taken.wall * kNanosecondsPerSecond / voiceSamples);
            c.processorSpeeds.push_back(audio / taken.processor);
            c.processorCosts.push_back(taken.processor * kNanosecondsPerSecond / voiceSamples);
            if (options.allCases)
            {
                std::printf("round %lld, %s, %lld keys: %s\n", static_cast<long long>(r + 1),
                            c.benchCase->name, static_cast<long long>(c.keys),
                            speedText(c.speeds.back(), c.voiceSampleCosts.back(),
                                      c.processorSpeeds.back(), c.processorCosts.back())
                                .c_str());
            }
            else
            {
                std::printf("repeat %lld: %s\n", static_cast<long long>(r + 1),
                            speedText(c.speeds.back(), c.voiceSampleCosts.back(),
                                      c.processorSpeeds.back(), c.processorCosts.back())
                                .c_str());
            }
        }
    }
    if (!options.allCases)
    {
        const Contender& c = contenders.front();
        std::printf("median: %s\n", speedText(median(c.speeds), median(c.voiceSampleCosts),
                                              median(c.processorSpeeds), median(c.processorCosts))
                                        .c_str());
        std::fflush(stdout);
        return kExitOk;
    }
    for (const Contender& c : contenders)
    {
        std::printf("median, %s, %lld keys: %s\n", c.benchCase->name,
                    static_cast<long long>(c.keys),
                    speedText(median(c.speeds), median(c.voiceSampleCosts),
                              median(c.processorSpeeds), median(c.processorCosts))
                        .c_str());
    }
    // The ratios in one line: each case's median speed over default's at the same key count,
    // on the clock and in processor time.
    std::string ratios = "ratios to default (clock/processor):";
    for (size_t k = 0; k < keyCounts.size(); ++k)
    {
        const size_t row = k * cases.size();
        const double reference = median(contenders[row].speeds);
        const double processorReference = median(contenders[row].processorSpeeds);
        ratios += k == 0 ? " " : "; ";
        ratios += std::to_string(keyCounts[k]) + " keys";
        for (size_t c = 1; c < cases.size(); ++c)
        {
            const Contender& other = contenders[row + c];
            ratios += std::string(c == 1 ? " " : ", ") + cases[c]->name + " " +
                      formatFixed(median(other.speeds) / reference, 2) + "/" +
                      formatFixed(median(other.processorSpeeds) / processorReference, 2);
        }
    }
    std::printf("%s\n", ratios.c_str());
    std::fflush(stdout);
    return kExitOk;
}

} // namespace vantrel::host
