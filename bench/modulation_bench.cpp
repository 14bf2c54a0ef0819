// Cost of the modulation units per sample or per control period (44 samples at 44100 Hz).
#include "modulation/AmplitudeControl.h"
#include "modulation/Ensemble.h"
#include "modulation/GeneralEnvelopeGenerator.h"
#include "modulation/MG.h"
#include "modulation/NoiseGenerator.h"
#include "modulation/ResonatorPeak.h"
#include "modulation/SH.h"
#include "modulation/TempoClock.h"
#include "modulation/VoltageProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr double kRate = 44100.0;
// 44 samples at 44100 Hz is about 0.998 ms.
constexpr int kControlPeriod = 44;

// Gives a clock at 120 BPM, playing from position 0. It is returned by value, so each benchmark
// gets its own copy.
TempoClock playingClock()
{
    TempoClock clock;
    clock.setSampleRate(kRate);
    HostTime time;
    time.tempo = 120.0;
    time.tempoValid = true;
    time.samplePosition = 0.0;
    time.musicalPosition = 0.0;
    time.musicalPositionValid = true;
    time.playing = true;
    clock.hostTempoIntake(time);
    return clock;
}

// MG1: one step per sample, per waveform.
void mg1StepPerSample(benchmark::State& state)
{
    const TempoClock clock = playingClock();
    NoiseGenerator noise;
    MG mg;
    mg.setStepRate(kRate);
    mg.setFrequency(5.0);
    mg.setWaveform(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        mg.step(clock, noise);
        benchmark::DoNotOptimize(mg.output());
    }
}
// Registers one run for every waveform index from kTriangle through kRawNoise.
BENCHMARK(mg1StepPerSample)->DenseRange(MG::kTriangle, MG::kRawNoise);

// MG1 frequency modulation: once per control period.
void mg1FrequencyModulationPerPeriod(benchmark::State& state)
{
    MG mg;
    mg.setStepRate(kRate);
    mg.setFrequency(5.0);
    double source = -1.0;
    for (auto _ : state)
    {
        // The source climbs from -1 in steps of 0.001 until it passes 1, then jumps back to -1.
        // That is about 2001 steps per sweep, so each call sees a different value.
        source = source > 1.0 ? -1.0 : source + 0.001;
        mg.modulateFrequency(source);
        benchmark::DoNotOptimize(mg.period());
    }
}
BENCHMARK(mg1FrequencyModulationPerPeriod);

// MG2 step and S&H update with their clock triggers: once per control period.
void mg2AndSampleHoldPerPeriod(benchmark::State& state)
{
    const TempoClock clock = playingClock();
    NoiseGenerator noise;
    MG mg2;
    // A step rate of 1000 Hz matches one step per control period, since 44 samples at 44100 Hz is
    // about 1 ms.
    mg2.setStepRate(1000.0);
    mg2.setFrequency(2.0);
    SH sh;
    sh.setFrequency(8.0);
    sh.setPeriodFollowsSample(true);
    for (auto _ : state)
    {
        mg2.step(clock, noise);
        sh.update(noise.draw(), clock);
        benchmark::DoNotOptimize(mg2.takeCycleEdge());
        benchmark::DoNotOptimize(sh.takeCycleEdge());
    }
}
BENCHMARK(mg2AndSampleHoldPerPeriod);

// GEG: one step per sample, looping through delay, attack and release.
void gegStepPerSample(benchmark::State& state)
{
    GeneralEnvelopeGenerator geg;
    geg.setSampleRate(kRate);
    // With auto release the envelope returns to idle without a note-off. Restarting it whenever it
    // is idle keeps the loop cycling through its stages.
    geg.setAutoRelease(true);
    for (auto _ : state)
    {
        if (geg.stage() == GeneralEnvelopeGenerator::kIdle)
        {
            geg.start();
        }
        geg.step();
        benchmark::DoNotOptimize(geg.mainOutput());
    }
}
BENCHMARK(gegStepPerSample);

// Tempo clock: one tick per sample (twenty dividers), plus the host intake per block.
void tempoClockTickPerSample(benchmark::State& state)
{
    TempoClock clock = playingClock();
    for (auto _ : state)
    {
        clock.tick();
        // The divider counter is read each tick so the tick's work is not discarded.
        benchmark::DoNotOptimize(clock.counter(16));
    }
}
BENCHMARK(tempoClockTickPerSample);

void tempoClockHostIntakePerBlock(benchmark::State& state)
{
    TempoClock clock = playingClock();
    HostTime time;
    time.tempo = 120.0;
    time.tempoValid = true;
    time.samplePosition = 0.0;
    time.musicalPosition = 0.0;
    time.musicalPositionValid = true;
    time.playing = true;
    for (auto _ : state)
    {
        // At 120 BPM (2 beats per second), a 512-sample block at 44100 Hz lasts 0.01161 s, which
        // is 0.02322 beats, exactly 512/22050.
        time.musicalPosition += 512.0 / 22050.0;
        time.samplePosition += 512.0;
        clock.hostTempoIntake(time);
        benchmark::DoNotOptimize(clock.position());
    }
}
BENCHMARK(tempoClockHostIntakePerBlock);

// VP1, VP2 and the VCA factor: once per sample.
void voltageProcessorsAndVcaPerSample(benchmark::State& state)
{
    VoltageProcessor vp1;
    VoltageProcessor vp2;
    // VP1 and VP2 get different A and B settings and both read the same source each sample.
    vp1.setA(1.0);
    vp1.setB(0.0);
    vp2.setA(-0.5);
    vp2.setB(0.5);
    AmplitudeControl vca;
    vca.setVca2FollowsVp1(true);
    double source = 0.0;
    for (auto _ : state)
    {
        source = source > 1.0 ? -1.0 : source + 0.001;
        vp1.process(&source);
        vp2.process(&source);
        // The VCA factor uses VP1's output, matching setVca2FollowsVp1(true) above.
        benchmark::DoNotOptimize(vca.factor(&source, nullptr, 0.5, vp1.output()));
    }
}
BENCHMARK(voltageProcessorsAndVcaPerSample);

// The resonator section: three peaks' frequency control and processing, per control period.
void resonatorsPerPeriod(benchmark::State& state)
{
    // Three peaks at settings 0.2, 0.5 and 0.8, all with intensity 0.7.
    ResonatorPeak peaks[3];
    const double settings[3] = {0.2, 0.5, 0.8};
    for (int k = 0; k < 3; ++k)
    {
        peaks[k].setSampleRate(kRate);
        peaks[k].setFrequency(settings[k]);
        peaks[k].setIntensity(0.7);
    }
    NoiseGenerator noise;
    // The input is filled with noise once and reused every period.
    std::vector<double> in(kControlPeriod);
    for (double& u : in)
    {
        u = noise.draw();
    }
    std::vector<double> out(kControlPeriod);
    double mg2 = -1.0;
    for (auto _ : state)
    {
        // In steps of 0.01, one sweep of the control takes about 201 periods.
        mg2 = mg2 > 1.0 ? -1.0 : mg2 + 0.01; // a moving control recomputes the coefficients
        const double m = ResonatorPeak::sharedControl(mg2, 0.0);
        // The output is cleared each period. The three peaks then process the same input into the
        // one output buffer in turn, each after its coefficients are updated.
        std::fill(out.begin(), out.end(), 0.0);
        for (ResonatorPeak& peak : peaks)
        {
            peak.updateFrequency(m);
            peak.process(in.data(), out.data(), kControlPeriod);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kControlPeriod);
}
BENCHMARK(resonatorsPerPeriod);

// The ensemble: update and processing, per control period.
void ensemblePerPeriod(benchmark::State& state)
{
    Ensemble ensemble;
    ensemble.prepare(kRate);
    NoiseGenerator noise;
    std::vector<double> buffer(kControlPeriod);
    for (auto _ : state)
    {
        // process takes a single buffer, so the buffer is refilled with fresh noise each period
        // rather than fed its own previous output.
        for (double& x : buffer)
        {
            x = noise.draw();
        }
        ensemble.update();
        ensemble.process(buffer.data(), kControlPeriod);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Items are samples: one control period per iteration.
    state.SetItemsProcessed(state.iterations() * kControlPeriod);
}
BENCHMARK(ensemblePerPeriod);

} // namespace
