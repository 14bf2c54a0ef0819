// Key engine speed: the wavetable build of the first instance, and the 64 key voices rendering
// at 48 kHz, one control period (48 samples) per iteration, with each kernel.
//
// Counters: "voice_sample" is the time per voice-sample; "x_realtime" how many seconds of
// audio one second of computing renders (the real-time factor on one core).

#include "engine/KeyVoiceBank.h"
#include "engine/ToneGeneratorBank.h"
#include "engine/Wavetable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kPeriod = 48; // one millisecond at 48 kHz

void BM_WavetableBuild(benchmark::State& state)
{
    std::vector<double> entries(Wavetable::kTotalEntries);
    for (auto _ : state)
    {
        Wavetable::build(entries.data());
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_WavetableBuild)->Unit(benchmark::kMillisecond);

// What the first instance of a process pays beyond the wavetables: its increment table.
void BM_FirstInstanceBuild(benchmark::State& state)
{
    std::vector<double> entries(Wavetable::kTotalEntries);
    ToneGeneratorBank tones;
    for (auto _ : state)
    {
        Wavetable::build(entries.data());
        tones.setSampleRate(kRate, nullptr);
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_FirstInstanceBuild)->Unit(benchmark::kMillisecond);

enum Scenario
{
    kDefaults = 0,          // the parameter defaults: "Sawtooth", 8', cutoff fully open
    kSquareCutoffSweep = 1, // "Square", the cutoff modulation changing every sample
    kSquareSweepKeyed = 2   // the same with "fC Bal" 1 and "Expand" 0.5: every voice its own
                            // cutoff
};

void BM_Voices64(benchmark::State& state)
{
    const auto scenario = static_cast<Scenario>(state.range(0));
    const auto kernel = static_cast<KeyVoiceBank::Kernel>(state.range(1));
    std::vector<std::int32_t> pitchModulation(kPeriod, 0), cutoffModulation(kPeriod, 0);
    std::vector<double> mix(kPeriod, 0.0);
    ToneGeneratorBank tones;
    tones.setSampleRate(kRate, pitchModulation.data());
    tones.setWaveform(scenario == kDefaults ? ToneGeneratorBank::kSawtooth
                                            : ToneGeneratorBank::kSquare);
    tones.setFootage(ToneGeneratorBank::kFoot8);
    KeyVoiceBank voices(tones);
    voices.setKernel(kernel);
    if (voices.kernel() != kernel)
    {
        state.SkipWithError("kernel not supported by this processor");
        return;
    }
    voices.setSampleRate(kRate, cutoffModulation.data());
    // The voice parameters' defaults.
    using Setting = KeyVoice::Setting;
    const std::pair<Setting, double> defaults[] = {{Setting::KeyboardBalance, 0.5},
                                                   {Setting::Peak, 0.0},
                                                   {Setting::CutoffBalance, 0.0},
                                                   {Setting::Expand, 0.0},
                                                   {Setting::Attack, 0.0},
                                                   {Setting::Decay, 0.0},
                                                   {Setting::Sustain, 1.0},
                                                   {Setting::ReleaseMode, 0.0},
                                                   {Setting::Hold, 0.0},
                                                   {Setting::UseHold, 1.0},
                                                   {Setting::OverRelease, 0.0},
                                                   {Setting::ContinuousRelease, 0.0}};
    for (const auto& [setting, value] : defaults)
        voices.set(setting, value);
    if (scenario != kDefaults)
        voices.set(Setting::Peak, 0.5);
    if (scenario == kSquareSweepKeyed)
    {
        voices.set(Setting::CutoffBalance, 1.0);
        voices.set(Setting::Expand, 0.5);
    }
    for (int v = 0; v < KeyVoiceBank::kVoiceCount; ++v)
        voices.voice(v).start(30 + v, v + 1);

    // A full "Cutoff" with the glide settled: base 17280.
    const int cutoffBase = scenario == kDefaults ? 17280 : 9000;
    int sweep = 0;
    for (auto _ : state)
    {
        if (scenario != kDefaults)
        {
            // A triangle sweep of about two octaves, a new cutoff index every sample.
            for (int i = 0; i < kPeriod; ++i, ++sweep)
            {
                const int phase = sweep % 6000;
                cutoffModulation[static_cast<std::size_t>(i)] = phase < 3000 ? phase : 6000 - phase;
            }
        }
        tones.periodUpdate(0.0);
        voices.controlUpdate(cutoffBase);
        for (double& m : mix)
            m = 0.0;
        voices.render(mix.data(), kPeriod, 0);
        tones.advance(kPeriod);
        benchmark::DoNotOptimize(mix.data());
    }
    int sounding = 0;
    for (int v = 0; v < KeyVoiceBank::kVoiceCount; ++v)
        sounding += voices.voice(v).isActive() ? 1 : 0;
    if (sounding != KeyVoiceBank::kVoiceCount)
        state.SkipWithError("not every voice kept sounding");
    state.counters["voice_sample"] = benchmark::Counter(
        KeyVoiceBank::kVoiceCount * kPeriod,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(kPeriod / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Voices64)
    ->ArgNames({"scenario", "kernel"})
    ->ArgsProduct({{kDefaults, kSquareCutoffSweep, kSquareSweepKeyed},
                   {static_cast<long>(KeyVoiceBank::Kernel::Scalar),
                    static_cast<long>(KeyVoiceBank::Kernel::Sse2),
                    static_cast<long>(KeyVoiceBank::Kernel::Avx2)}});

// Exactly 1000 periods per case, for counting instructions with callgrind:
//   valgrind --tool=callgrind --toggle-collect='KeyVoiceBank::render(*' vantrel_bench
//            --benchmark_filter='BM_Voices64Counted/scenario:0/kernel:2/'
// Instructions per voice-sample = the count / (1000 * 64 * 48).
BENCHMARK(BM_Voices64)
    ->Name("BM_Voices64Counted")
    ->ArgNames({"scenario", "kernel"})
    ->ArgsProduct({{kDefaults, kSquareCutoffSweep, kSquareSweepKeyed},
                   {static_cast<long>(KeyVoiceBank::Kernel::Scalar),
                    static_cast<long>(KeyVoiceBank::Kernel::Sse2),
                    static_cast<long>(KeyVoiceBank::Kernel::Avx2)}})
    ->Iterations(1000);
} // namespace
