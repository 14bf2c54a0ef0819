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
    kSquareSweepKeyed = 2,  // the same with "fC Bal" 1 and "Expand" 0.5: every voice its own
                            // cutoff
    // The voices of the instrument's bench cases: the first program's filter ("Peak" 0.35,
    // "fC Bal" 0.3, "Expand" 0.45, every voice its own cutoff) and its slow vibrato; then
    // "square-cutoff-mod" (MG1 at 1500 Hz sweeping the cutoff over seven octaves either way,
    // the vibrato at that rate too) and "everything" (MG1 at about 390 Hz, four semitones of
    // pitch and half the cutoff span either way).
    kProgram = 3,
    kProgramSquareAudioRate = 4,
    kProgramAudioRate = 5
};

// A triangle of the given peak and period in samples, at sample `at`.
std::int32_t triangle(long at, int period, int peak)
{
    const long phase = at % period;
    const long half = period / 2;
    const long rise = phase < half ? phase : period - phase;
    return static_cast<std::int32_t>((4 * peak * rise) / period - peak);
}

// Pitch and cutoff modulation of one control period from sample `at` for a scenario.
void modulate(Scenario scenario, long at, std::vector<std::int32_t>& pitch,
              std::vector<std::int32_t>& cutoff)
{
    for (int i = 0; i < kPeriod; ++i, ++at)
    {
        const auto s = static_cast<std::size_t>(i);
        switch (scenario)
        {
        case kDefaults:
            break;
        case kSquareCutoffSweep:
        case kSquareSweepKeyed:
        {
            // A triangle sweep of about two octaves, a new cutoff index every sample.
            const long phase = at % 6000;
            cutoff[s] = static_cast<std::int32_t>(phase < 3000 ? phase : 6000 - phase);
            break;
        }
        case kProgram:
            // 5.5 Hz, 28 pitch steps either way.
            pitch[s] = triangle(at, 8727, 28);
            break;
        case kProgramSquareAudioRate:
            // 1500 Hz: a cycle of 32 samples.
            pitch[s] = triangle(at, 32, 28);
            cutoff[s] = triangle(at, 32, 10753);
            break;
        case kProgramAudioRate:
            // About 390 Hz: 123 samples.
            pitch[s] = triangle(at, 123, 550);
            cutoff[s] = triangle(at, 123, 5376);
            break;
        }
    }
}

void BM_Voices64(benchmark::State& state)
{
    const auto scenario = static_cast<Scenario>(state.range(0));
    const auto kernel = static_cast<KeyVoiceBank::Kernel>(state.range(1));
    std::vector<std::int32_t> pitchModulation(kPeriod, 0), cutoffModulation(kPeriod, 0);
    std::vector<double> mix(kPeriod, 0.0);
    ToneGeneratorBank tones;
    tones.setSampleRate(kRate, pitchModulation.data());
    const bool square = scenario == kSquareCutoffSweep || scenario == kSquareSweepKeyed ||
                        scenario == kProgramSquareAudioRate;
    tones.setWaveform(square ? ToneGeneratorBank::kSquare : ToneGeneratorBank::kSawtooth);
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
    {
        voices.set(setting, value);
    }
    const bool program = scenario >= kProgram;
    if (scenario != kDefaults)
    {
        voices.set(Setting::Peak, program ? 0.35 : 0.5);
    }
    if (scenario == kSquareSweepKeyed)
    {
        voices.set(Setting::CutoffBalance, 1.0);
        voices.set(Setting::Expand, 0.5);
    }
    if (program)
    {
        voices.set(Setting::CutoffBalance, 0.3);
        voices.set(Setting::Expand, 0.45);
        // A slow decay (about 2.5 s to the sustain level): the levels move every sample.
        voices.set(Setting::Decay, 0.6);
        voices.set(Setting::Sustain, 0.5);
    }
    // The program's chord is centred on middle C, as the instrument's bench holds it.
    const int lowestKey = program ? 28 : 30;
    for (int v = 0; v < KeyVoiceBank::kVoiceCount; ++v)
    {
        voices.voice(v).start(lowestKey + v, v + 1);
    }

    // A full "Cutoff" with the glide settled: base 17280.
    const int cutoffBase = scenario == kDefaults ? 17280 : (program ? 10368 : 9000);
    long sweep = 0;
    for (auto _ : state)
    {
        modulate(scenario, sweep, pitchModulation, cutoffModulation);
        sweep += kPeriod;
        tones.periodUpdate(0.0);
        voices.controlUpdate(cutoffBase);
        for (double& m : mix)
        {
            m = 0.0;
        }
        voices.render(mix.data(), kPeriod, 0);
        tones.advance(kPeriod);
        benchmark::DoNotOptimize(mix.data());
    }
    int sounding = 0;
    for (int v = 0; v < KeyVoiceBank::kVoiceCount; ++v)
    {
        sounding += voices.voice(v).isActive() ? 1 : 0;
    }
    if (sounding != KeyVoiceBank::kVoiceCount)
    {
        state.SkipWithError("not every voice kept sounding");
    }
    state.counters["voice_sample"] = benchmark::Counter(
        KeyVoiceBank::kVoiceCount * kPeriod,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(kPeriod / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Voices64)
    ->ArgNames({"scenario", "kernel"})
    ->ArgsProduct({{kDefaults, kSquareCutoffSweep, kSquareSweepKeyed, kProgram,
                    kProgramSquareAudioRate, kProgramAudioRate},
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
    ->ArgsProduct({{kDefaults, kSquareCutoffSweep, kSquareSweepKeyed, kProgram,
                    kProgramSquareAudioRate, kProgramAudioRate},
                   {static_cast<long>(KeyVoiceBank::Kernel::Scalar),
                    static_cast<long>(KeyVoiceBank::Kernel::Sse2),
                    static_cast<long>(KeyVoiceBank::Kernel::Avx2)}})
    ->Iterations(1000);
} // namespace
