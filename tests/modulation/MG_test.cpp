/*
 * Tests the modulation generator MG together with the NoiseGenerator and TempoClock that every
 * step reads: waveform shapes along the rising ramp, the period truncated from step rate over
 * frequency, phase kept across frequency changes, frequency modulation with clamping, host sync
 * through the clock's divider counters, raw and filtered noise, and modulatedValue's scaling.
 * Tests that do not sync pass a default TempoClock. Two helpers either bring a generator to one
 * step before its cycle wraps or measure its period from rising square edges on the output.
 */
#include "modulation/MG.h"
#include "modulation/NoiseGenerator.h"
#include "modulation/TempoClock.h"
#include "support/PlayingClock.h"

#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr double kRate = 44100.0;

// A generator free running with the given period, stepped once so its next step starts a cycle.
MG generatorAtCycleStart(int waveform, int period)
{
    MG mg;
    mg.setWaveform(waveform);
    mg.setPeriod(period);
    TempoClock clock;
    NoiseGenerator noise;
    // The counter of an N-step cycle ends at N-1, so stopping there leaves the wrap to counter 0
    // as the next step.
    while (mg.counter() != period - 1)
    {
        mg.step(clock, noise);
    }
    return mg;
}

// Samples from one rising square edge (start of a cycle) to the next, measured on the output.
int measuredPeriod(MG& mg)
{
    TempoClock clock;
    NoiseGenerator noise;
    // -1 means no edge seen yet; after the first edge it counts the non-edge steps that follow.
    int sinceEdge = -1;
    double last = mg.output();
    for (int i = 0; i < 4000000; ++i)
    {
        mg.step(clock, noise);
        // The square is +1 while the ramp is below zero, so its rise from -1 marks the start of a
        // cycle.
        const bool cycleStart = mg.output() > 0.0 && last <= 0.0;
        last = mg.output();
        if (!cycleStart)
        {
            if (sinceEdge >= 0)
            {
                ++sinceEdge;
            }
            continue;
        }
        if (sinceEdge >= 0)
        {
            // The edge step itself adds one: a 29-step square has 28 non-edge steps between rises
            // and returns 29.
            return sinceEdge + 1;
        }
        sinceEdge = 0;
    }
    // The step cap covers the 44100-step period several times over; -1 makes the period check fail
    // instead of looping forever.
    return -1;
}

} // namespace

TEST(NoiseGenerator, FollowsTheMultiplicativeSequenceWrappedToSigned32Bits)
{
    NoiseGenerator noise;
    std::int64_t state = 1;
    for (int i = 0; i < 2000; ++i)
    {
        // The product is kept to its low 32 bits and then read as a signed value, so the state can
        // go negative.
        state = (state * 16807) & 0xffffffffLL;
        const std::int64_t signedState = state >= 0x80000000LL ? state - 0x100000000LL : state;
        ASSERT_EQ(noise.draw(), static_cast<double>(signedState) * 4.6566129e-10) << i;
        ASSERT_EQ(noise.state(), signedState);
    }
}

TEST(MG, WaveformsOverOneCycleFollowTheRisingRamp)
{
    // Over a cycle of N steps the ramp rises linearly from -1 to +1.
    constexpr int kPeriod = 9;
    struct Case
    {
        int waveform;
        double (*expected)(double ramp);
    };
    const Case cases[] = {
        {MG::kTriangle, [](double r) { return 1.0 - 2.0 * std::fabs(r); }},
        {MG::kSawDown, [](double r) { return -r; }},
        {MG::kSawUp, [](double r) { return r; }},
        {MG::kSquare, [](double r) { return r < 0.0 ? 1.0 : -1.0; }},
    };
    for (const Case& c : cases)
    {
        MG mg = generatorAtCycleStart(c.waveform, kPeriod);
        TempoClock clock;
        NoiseGenerator noise;
        for (int j = 0; j < 2 * kPeriod; ++j)
        {
            mg.step(clock, noise);
            // With kPeriod 9, j = 0 gives -1, j = 4 gives 0 and j = 8 gives +1; j % kPeriod
            // repeats the ramp in the second cycle.
            const double ramp = -1.0 + 2.0 * (j % kPeriod) / (kPeriod - 1.0);
            EXPECT_NEAR(mg.output(), c.expected(ramp), 1e-12)
                << "waveform " << c.waveform << " step " << j;
        }
    }
}

TEST(MG, TriangleOfFourStepsAndTheSinglePeriodGenerator)
{
    MG triangle = generatorAtCycleStart(MG::kTriangle, 4);
    TempoClock clock;
    NoiseGenerator noise;
    // The four ramp points are -1, -1/3, 1/3 and 1; 1 - 2|r| turns them into -1, 1/3, 1/3, -1.
    const double expected[] = {-1.0, 1.0 / 3.0, 1.0 / 3.0, -1.0};
    for (double value : expected)
    {
        triangle.step(clock, noise);
        EXPECT_NEAR(triangle.output(), value, 1e-15);
    }
    // The initial period of 1 has no ramp: the triangle sits at +1, the square at -1.
    for (int waveform : {MG::kTriangle, MG::kSquare})
    {
        MG mg;
        mg.setWaveform(waveform);
        for (int i = 0; i < 3; ++i)
        {
            mg.step(clock, noise);
            EXPECT_EQ(mg.output(), waveform == MG::kTriangle ? 1.0 : -1.0);
        }
    }
}

TEST(MG, MeasuredPeriodIsTheIntegerPartOfRateOverFrequency)
{
    struct Case
    {
        double stepRate;
        double hz;
        int period;
    };
    // 1500 Hz at 44100 Hz: 29.4 samples, truncated to 29 (1520.7 Hz). MG2 steps at 1000 per
    // second: 0.2 Hz is 5000 steps.
    const Case cases[] = {{kRate, 1500.0, 29},
                          {kRate, 441.0, 100},
                          {kRate, 1.0, 44100},
                          {1000.0, 0.2, 5000},
                          {1000.0, 20.0, 50}};
    for (const Case& c : cases)
    {
        MG mg;
        mg.setWaveform(MG::kSquare);
        mg.setStepRate(c.stepRate);
        mg.setFrequency(c.hz);
        // The stored period and the edge-to-edge count on the output must agree.
        EXPECT_EQ(mg.period(), c.period);
        EXPECT_EQ(measuredPeriod(mg), c.period) << c.hz << " Hz";
    }
}

TEST(MG, FrequencyChangeKeepsThePhase)
{
    MG mg;
    mg.setWaveform(MG::kSawUp);
    mg.setStepRate(kRate);
    mg.setFrequency(1.0);
    TempoClock clock;
    NoiseGenerator noise;
    while (mg.counter() != 44099)
    {
        mg.step(clock, noise);
    }
    // From the cycle start, 22050 of 44100 steps sits halfway up the ramp, where the saw is near
    // 0.
    for (int i = 0; i < 22050; ++i)
    {
        mg.step(clock, noise);
    }
    EXPECT_NEAR(mg.output(), 0.0, 1e-3); // halfway up the ramp

    mg.setFrequency(2.0);
    EXPECT_EQ(mg.period(), 22050);
    mg.step(clock, noise);
    // The output stays at 0 with the period halved, so the position within the cycle is kept as a
    // fraction rather than as a step count.
    EXPECT_NEAR(mg.output(), 0.0, 1e-3); // still halfway
    int toCycleEnd = 1;
    while (mg.counter() != 22049)
    {
        mg.step(clock, noise);
        ++toCycleEnd;
    }
    // About 11025 steps remain, half the new 22050-step cycle; the tolerance of 2 allows for
    // rounding of the rescaled position.
    EXPECT_NEAR(toCycleEnd, 22050 / 2, 2);
}

TEST(MG, FrequencyModulationMovesTheKnobByHalfItsTravel)
{
    struct Case
    {
        double knobHz;
        double source;
        double expectedHz;
    };
    // 0.5^6 is 0.015625, and 0.015625 * 1499.95 + 0.05 is about 23.487 Hz.
    const double halfTravelHz = std::pow(0.5, 6.0) * 1499.95 + 0.05; // about 23.49 Hz
    const Case cases[] = {
        {0.05, 1.0, halfTravelHz},  // knob at 0, +1 moves it to 0.5
        {0.05, -1.0, 0.05},         // clamped at the bottom
        {1500.0, 1.0, 1500.0},      // clamped at the top
        {halfTravelHz, -1.0, 0.05}, // from the middle down to the bottom
        {halfTravelHz, 0.0, halfTravelHz},
    };
    for (const Case& c : cases)
    {
        MG mg;
        mg.setStepRate(kRate);
        mg.setFrequency(c.knobHz);
        mg.modulateFrequency(c.source);
        // For the first case the period is int(44100 / 23.487) = 1877.
        EXPECT_EQ(mg.period(), static_cast<int>(kRate / c.expectedHz))
            << c.knobHz << " Hz, source " << c.source;
        // Removing the source returns to the knob's period.
        mg.restoreFrequency();
        // Modulation leaves the knob's own frequency stored, so restoring returns exactly to its
        // period.
        EXPECT_EQ(mg.period(), static_cast<int>(kRate / c.knobHz));
    }
}

TEST(MG, HostSyncFollowsTheDividerAndReleasesBackToTheKnob)
{
    TempoClock clock;
    clock.setSampleRate(kRate);
    const HostTime time = playing::From120BpmStart();
    clock.hostTempoIntake(time);
    clock.hostTempoIntake(time);

    MG mg;
    NoiseGenerator noise;
    mg.setStepRate(kRate);
    mg.setFrequency(5.0);
    mg.setHostDivision(10); // "1/4": 22050 samples at 120 BPM
    mg.setFrequency(3.0);   // ignored while synced
    constexpr int kControlPeriod = 44;
    std::vector<int> edges;
    for (int i = 0; i < 5 * 22050; ++i)
    {
        clock.tick();
        mg.step(clock, noise);
        // While synced, the phase is the clock's divider-10 counter at every step, not the
        // generator's own count.
        ASSERT_EQ(mg.counter(), clock.counter(10));
        // Edges are polled only once per 44 samples, so their times are known to one control
        // period, the tolerance used below.
        if (i % kControlPeriod == 0 && mg.takeCycleEdge())
        {
            edges.push_back(i);
        }
    }
    EXPECT_EQ(mg.period(), 22050);
    // Five beats of 22050 samples give room for at least four edges, so at least three intervals
    // are checked.
    ASSERT_GE(edges.size(), 4u);
    for (std::size_t k = 1; k < edges.size(); ++k)
    {
        EXPECT_NEAR(edges[k] - edges[k - 1], 22050, kControlPeriod);
    }

    mg.setHostDivision(0);
    EXPECT_FALSE(mg.hostSync());
    // Ending sync takes up the 3 Hz set while synced: int(44100 / 3) = 14700.
    EXPECT_EQ(mg.period(), static_cast<int>(kRate / 3.0));
}

TEST(MG, RawAndFilteredNoise)
{
    // "Pink Noise" is the generator's own draw; "White Noise" runs it through the pink filter,
    // whose power falls by about 3 dB per octave (equal power per octave).
    MG raw;
    raw.setWaveform(MG::kRawNoise);
    TempoClock clock;
    NoiseGenerator shared;
    NoiseGenerator reference;
    for (int i = 0; i < 100; ++i)
    {
        raw.step(clock, shared);
        // An identical generator drawn once per step gives the same values, so raw noise takes
        // exactly one draw per step.
        ASSERT_EQ(raw.output(), reference.draw());
    }

    MG filtered;
    filtered.setWaveform(MG::kFilteredNoise);
    NoiseGenerator noise;
    constexpr std::size_t kSize = 4096;
    std::vector<double> samples(kSize * 64);
    for (double& s : samples)
    {
        filtered.step(clock, noise);
        s = filtered.output();
    }
    const std::vector<double> power = spectrum::powerSpectrum(samples, kSize);
    auto octavePower = [&](double lowHz)
    {
        double sum = 0.0;
        // A bin is 44100 / 4096, about 10.77 Hz, so the 200 Hz octave sums bins 18 through 36.
        const double binHz = kRate / static_cast<double>(kSize);
        for (std::size_t k = static_cast<std::size_t>(lowHz / binHz);
             k < static_cast<std::size_t>(2.0 * lowHz / binHz); ++k)
        {
            sum += power[k];
        }
        return sum;
    };
    const double reference200 = octavePower(200.0);
    for (double low : {400.0, 800.0, 1600.0, 3200.0})
    {
        // Each higher octave must stay within 1.5 dB of the 200 to 400 Hz octave.
        EXPECT_NEAR(10.0 * std::log10(octavePower(low) / reference200), 0.0, 1.5) << low;
    }
}

TEST(MG, ModulatedValueIsScaledByTheSourceClippedAtZero)
{
    const double positive = 0.5;
    const double negative = -0.7;
    // A null source leaves the value as it is.
    EXPECT_EQ(MG::modulatedValue(0.8, nullptr), 0.8);
    EXPECT_EQ(MG::modulatedValue(0.8, &positive), 0.4);
    // The negative source counts as zero, so the result is 0 rather than the product 0.56.
    EXPECT_EQ(MG::modulatedValue(-0.8, &negative), 0.0);
}
