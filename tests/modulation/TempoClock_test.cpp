/*
 * Checks the tempo clock that turns the host's transport into per-divider sample counters and
 * clock edges, always at 44100 Hz. clockAt builds a clock and feeds it one host time; restarts
 * then ticks it sample by sample and records where a divider's counter jumps up. The tests cover
 * divider periods at 120 BPM, the fallback to 120 when the tempo cannot be used, a clock that
 * stands still without a position, song jumps, a stopped transport, edges consumed by the first
 * reader, and HostTime::accepted, which keeps only the values a record flags as reported and in
 * range.
 */
#include "modulation/TempoClock.h"
#include "support/PlayingClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Also passed to playing::At, so beats convert at the same rate: at 120 BPM one beat is 44100 · 60
// / 120 = 22050 samples.
constexpr double kRate = 44100.0;
// Samples between control updates; the edge tests tick this many times and then poll the edges
// once.
constexpr int kControlPeriod = 44;
// Indices into the divider table, as named in TempoClock::kDivisionNames.
constexpr int kQuarter = 10;   // "1/4"
constexpr int kSixteenth = 16; // "1/16"

HostTime playingAt(double tempo, double beats)
{
    return playing::At(tempo, beats, kRate);
}

// Sets the sample rate before the first host time is taken in, then hands the clock back by value.
TempoClock clockAt(const HostTime& time)
{
    TempoClock clock;
    clock.setSampleRate(kRate);
    clock.hostTempoIntake(time);
    return clock;
}

// Sample indices (from the first tick) at which a divider's counter restarts.
std::vector<int> restarts(TempoClock& clock, int division, int samples)
{
    std::vector<int> at;
    // The test reads any rise in the counter as a restart, because a restart refills the counter
    // to its full period.
    int last = clock.counter(division);
    for (int i = 0; i < samples; ++i)
    {
        clock.tick();
        if (clock.counter(division) > last)
        {
            at.push_back(i);
        }
        last = clock.counter(division);
    }
    return at;
}

} // namespace

TEST(TempoClock, DividerPeriodsAt120BeatsPerMinute)
{
    TempoClock clock = clockAt(playingAt(120.0, 0.0));
    EXPECT_DOUBLE_EQ(clock.samplesPerBeat(), 22050.0);
    struct Case
    {
        int division;
        double exact;
        int period;
    };
    // The period is the exact one rounded to the nearest sample: 5512.5 gives 5513 and 1378.125
    // gives 1378, while 352800 is sixteen beats of 22050.
    const Case cases[] = {{1, 352800.0, 352800},      {9, 29400.0, 29400},
                          {kQuarter, 22050.0, 22050}, {kSixteenth, 5512.5, 5513},
                          {18, 3675.0, 3675},         {20, 1378.125, 1378}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(clock.exactPeriod(c.division), c.exact, 1e-9)
            << TempoClock::kDivisionNames[static_cast<std::size_t>(c.division)];
        EXPECT_EQ(clock.period(c.division), c.period);
    }
    // Cycle starts fall on the first sample position at or after each multiple of the exact
    // period (the first tick moves the position from 0 to 1): 1/16 alternates 5512 and 5513.
    const std::vector<int> at = restarts(clock, kSixteenth, 8 * 5513);
    ASSERT_GE(at.size(), 8u);
    for (std::size_t k = 1; k < at.size(); ++k)
    {
        // For k = 1 the position is ceil(5512.5) = 5513, reached at tick index 5512; for k = 2 it
        // is 11025, at index 11024, a gap of 5512; for k = 3 it is 16538, a gap of 5513.
        const double position = std::ceil(5512.5 * static_cast<double>(k));
        EXPECT_EQ(at[k], static_cast<int>(position) - 1) << k;
    }
}

TEST(TempoClock, TempoFallsBackTo120)
{
    struct Case
    {
        double tempo;
        bool valid;
    };
    // No tempo reported, a tempo of 0, a negative one, and one that rounds to 0.
    for (const Case c : {Case{0.0, false}, Case{0.0, true}, Case{-90.0, true}, Case{0.0004, true}})
    {
        // An explicit sample position stands in place of the beat; the first case has its tempo
        // flag cleared, and the others report a tempo the clock cannot use.
        HostTime time = playingAt(c.tempo, 1.0);
        time.tempoValid = c.valid;
        time.samplePosition = 1000.0;
        TempoClock clock = clockAt(time);
        EXPECT_DOUBLE_EQ(clock.samplesPerBeat(), 22050.0) << c.tempo;
    }
}

TEST(TempoClock, NoPositionStandsTheClockStill)
{
    HostTime time = playingAt(120.0, 0.0);
    // -1 means no known position: the clock keeps a negative position, its counter stays put and
    // no edge fires over four beats.
    time.samplePosition = -1.0;
    TempoClock clock = clockAt(time);
    EXPECT_LT(clock.position(), 0.0);
    const int counter = clock.counter(kSixteenth);
    int edges = 0;
    for (int i = 0; i < 4 * 22050; ++i)
    {
        clock.tick();
        if (i % kControlPeriod == 0)
        {
            edges += clock.takeClockEdge(kSixteenth) ? 1 : 0;
        }
    }
    EXPECT_EQ(clock.counter(kSixteenth), counter);
    EXPECT_EQ(edges, 0);
    EXPECT_FALSE(clock.takeClockEdge(0)); // "off" never fires
}

// What the binding hands over when the host's time record says nothing (no record, or one
// with no flag set): every value at its default, with a "none" position of -1, all counted as
// reported. The clock stands from the first block on.
TEST(TempoClock, EmptyHostRecordStandsTheClockStill)
{
    HostTime fromBinding;
    fromBinding.tempoValid = true;
    fromBinding.musicalPositionValid = true;
    fromBinding.barStartValid = true;
    fromBinding.cycleValid = true;
    fromBinding.timeSignatureValid = true;
    HostTime playingWithoutPosition = fromBinding;
    playingWithoutPosition.playing = true;
    playingWithoutPosition.samplePosition = 0.0;
    for (const HostTime& time : {HostTime{}, fromBinding, playingWithoutPosition})
    {
        TempoClock clock = clockAt(time);
        int edges = 0;
        for (int i = 0; i < 2 * 44100; ++i)
        {
            // The record is taken in again every 512 samples, as a host would per block, so the
            // clock must stay still through repeated intakes; i = 0 takes it in before the first
            // tick.
            if (i % 512 == 0)
            {
                clock.hostTempoIntake(time);
            }
            clock.tick();
            if (i % kControlPeriod == 0)
            {
                edges += clock.takeClockEdge(kSixteenth) ? 1 : 0;
            }
        }
        EXPECT_LT(clock.position(), 0.0);
        EXPECT_EQ(edges, 0);
    }
}

TEST(TempoClock, SongJumpBackRestartsEveryDivider)
{
    TempoClock clock = clockAt(playingAt(120.0, 8.0));
    for (int i = 0; i < 30000; ++i)
    {
        clock.tick();
    }
    // Moving forward, the clock adopts the host's position, 9.5 · 22050 = 209475 samples, in place
    // of its own count.
    clock.hostTempoIntake(playingAt(120.0, 9.5));
    EXPECT_DOUBLE_EQ(clock.position(), 9.5 * 22050.0);

    // Beat 4 lies behind the clock's position, which counts as a loop back: position 0, every
    // divider refilled, and each next boundary at 0; division 0 is off, so the loop skips it.
    clock.hostTempoIntake(playingAt(120.0, 4.0)); // looped back
    EXPECT_EQ(clock.position(), 0.0);
    for (int k = 1; k < TempoClock::kDivisionCount; ++k)
    {
        EXPECT_EQ(clock.counter(k), clock.period(k)) << k;
        EXPECT_EQ(clock.nextBoundary(k), 0.0) << k;
    }
}

TEST(TempoClock, StoppedTransportKeepsRunningAtTheLastTempo)
{
    TempoClock clock = clockAt(playingAt(120.0, 0.0));
    clock.hostTempoIntake(playingAt(120.0, 0.0));
    for (int i = 0; i < 1000; ++i)
    {
        clock.tick();
    }
    // While stopped, the clock keeps its own position (1000) and tempo (22050 samples per beat)
    // and ignores the 60 BPM the host reports.
    HostTime stopped = playingAt(60.0, 0.0); // a stopped host may report anything
    stopped.playing = false;
    clock.hostTempoIntake(stopped);
    EXPECT_DOUBLE_EQ(clock.position(), 1000.0);
    EXPECT_DOUBLE_EQ(clock.samplesPerBeat(), 22050.0);
    const std::vector<int> at = restarts(clock, kQuarter, 3 * 22050);
    ASSERT_EQ(at.size(), 3u);
    // The quarter boundary at 22050 is 21050 ticks away, so the first restart is at index 21049,
    // then one every 22050.
    EXPECT_EQ(at[0], 22050 - 1000 - 1);
    EXPECT_EQ(at[1] - at[0], 22050);

    // Starting the transport restarts at position 0 with full counters, then follows the host.
    clock.hostTempoIntake(playingAt(120.0, 0.0));
    EXPECT_EQ(clock.position(), 0.0);
    EXPECT_EQ(clock.counter(kQuarter), 22050);
}

TEST(TempoClock, Clock1TakesTheEdgeBeforeClock2)
{
    TempoClock clock = clockAt(playingAt(120.0, 0.0));
    int clk1 = 0;
    int clk2 = 0;
    int clk2Sixteenth = 0;
    for (int period = 0; period < 4 * 22050 / kControlPeriod; ++period)
    {
        for (int i = 0; i < kControlPeriod; ++i)
        {
            clock.tick();
        }
        // The first take clears the quarter edge, so a second take in the same period finds
        // nothing: over four beats clk1 counts 4 and clk2 none, while the sixteenth, taken once
        // per period, counts 16.
        clk1 += clock.takeClockEdge(kQuarter) ? 1 : 0;
        clk2 += clock.takeClockEdge(kQuarter) ? 1 : 0;
        clk2Sixteenth += clock.takeClockEdge(kSixteenth) ? 1 : 0;
    }
    EXPECT_EQ(clk1, 4);
    EXPECT_EQ(clk2, 0);
    EXPECT_EQ(clk2Sixteenth, 16);
}

TEST(HostTime, AcceptsOnlyValidValuesInRange)
{
    HostTime nothing;
    nothing.samplePosition = 500.0;
    nothing.playing = true;
    // No validity flag is set, so accepted returns the defaults: position -1 and not playing,
    // whatever the record holds.
    const HostTime none = nothing.accepted();
    EXPECT_EQ(none.samplePosition, -1.0); // no flag: the defaults stand
    EXPECT_FALSE(none.playing);

    HostTime reported;
    reported.tempoValid = true;
    reported.tempo = 0.0;
    reported.samplePosition = 500.0;
    reported.musicalPosition = -2.0;
    reported.musicalPositionValid = true;
    reported.cycleValid = true;
    reported.cycleStart = 4.0;
    reported.cycleEnd = -1.0;
    reported.timeSignatureValid = true;
    reported.timeSigNumerator = 7;
    reported.timeSigDenominator = 8;
    reported.playing = true;
    // With the flags set, a tempo of 0 becomes 120, a negative musical position becomes -1, a
    // cycle that ends before it starts leaves cycleStart at -1, and a 7/8 signature passes
    // unchanged.
    const HostTime taken = reported.accepted();
    EXPECT_EQ(taken.samplePosition, 500.0);
    EXPECT_TRUE(taken.playing);
    EXPECT_EQ(taken.tempo, 120.0);
    EXPECT_EQ(taken.musicalPosition, -1.0);
    EXPECT_EQ(taken.cycleStart, -1.0);
    EXPECT_EQ(taken.timeSigNumerator, 7);
    EXPECT_EQ(taken.timeSigDenominator, 8);
}
