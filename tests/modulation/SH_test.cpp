#include "modulation/SH.h"
#include "modulation/TempoClock.h"
#include "support/PlayingClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Updates at which the S&H took a new value, fed a ramp around the given level so that every
// taken value differs from the last while staying at that level for the stretch.
std::vector<int> samplingUpdates(SH& sh, double level, int updates)
{
    TempoClock clock;
    std::vector<int> at;
    double last = sh.output();
    for (int i = 0; i < updates; ++i)
    {
        sh.update(level + 1e-9 * i, clock);
        if (sh.output() != last)
        {
            at.push_back(i);
        }
        last = sh.output();
    }
    return at;
}

std::vector<int> gaps(const std::vector<int>& at)
{
    std::vector<int> out;
    for (std::size_t k = 1; k < at.size(); ++k)
    {
        out.push_back(at[k] - at[k - 1]);
    }
    return out;
}

} // namespace

TEST(SH, TakesOneValuePerCycleAndHoldsIt)
{
    SH sh;
    sh.setFrequency(20.0); // 50 control periods
    EXPECT_EQ(sh.period(), 50);
    TempoClock clock;
    std::vector<int> taken;
    std::vector<int> edges;
    double last = sh.output();
    for (int i = 0; i < 1000; ++i)
    {
        sh.update(static_cast<double>(i), clock);
        if (sh.takeCycleEdge())
        {
            edges.push_back(i);
        }
        if (sh.output() != last)
        {
            EXPECT_EQ(sh.output(), static_cast<double>(i)); // the input of that very update
            taken.push_back(i);
        }
        last = sh.output();
    }
    ASSERT_EQ(taken.size(), 1000u / 50u);
    for (int gap : gaps(taken))
    {
        EXPECT_EQ(gap, 50);
    }
    // The clock trigger fires at the update in which the counter wraps, one control period
    // before the value is taken.
    ASSERT_FALSE(edges.empty());
    EXPECT_EQ(edges.back() + 1, taken.back());
}

TEST(SH, SyncStretchesEachCycleByTheValueTaken)
{
    struct Case
    {
        double level;
        int cycle;
    };
    // B = 50: -1 halves the cycle, 0 keeps it, +1 makes it one and a half.
    for (const Case c : {Case{-1.0, 25}, Case{0.0, 50}, Case{1.0, 75}, Case{0.5, 62}})
    {
        SH sh;
        sh.setFrequency(20.0);
        sh.setPeriodFollowsSample(true);
        const std::vector<int> at = samplingUpdates(sh, c.level, 600);
        ASSERT_GE(at.size(), 4u);
        const std::vector<int> between = gaps(at);
        for (std::size_t k = 1; k < between.size(); ++k)
        {
            EXPECT_EQ(between[k], c.cycle) << "level " << c.level;
        }
    }
}

TEST(SH, SwitchingSyncOffRestartsTheCycleAtTheBasePeriod)
{
    SH sh;
    sh.setFrequency(20.0);
    sh.setPeriodFollowsSample(true);
    samplingUpdates(sh, 1.0, 100);
    EXPECT_EQ(sh.period(), 75);
    sh.setPeriodFollowsSample(false);
    EXPECT_EQ(sh.period(), 50);
    EXPECT_EQ(sh.counter(), 50);
}

TEST(SH, FarNegativeValueDoesNotStopTheClock)
{
    // MG1's filtered noise can dip below -2; the stretched cycle then has no length of its own.
    SH sh;
    sh.setFrequency(20.0);
    sh.setPeriodFollowsSample(true);
    const std::vector<int> at = samplingUpdates(sh, -3.0, 200);
    EXPECT_GE(at.size(), 50u);
    sh.setFrequency(10.0); // the proportional rescale stays defined
    EXPECT_GE(sh.counter(), 0);
    EXPECT_LT(sh.counter(), sh.period());
}

TEST(SH, HostSyncFollowsTheDividerAndReturnsToTheKnob)
{
    TempoClock clock;
    const HostTime time = playing::From120BpmStart();
    clock.hostTempoIntake(time);

    SH sh;
    sh.setFrequency(20.0);
    sh.setHostDivision(13); // "1/8": 11025 samples at 120 BPM and 44100 Hz
    sh.setFrequency(5.0);   // only stores the base period while synced
    EXPECT_EQ(sh.basePeriod(), 200);
    constexpr int kControlPeriod = 44;
    std::vector<int> taken;
    double last = sh.output();
    for (int update = 0; update < 2000; ++update)
    {
        for (int i = 0; i < kControlPeriod; ++i)
        {
            clock.tick();
        }
        sh.update(static_cast<double>(update), clock);
        EXPECT_EQ(sh.period(), 11025);
        if (sh.output() != last)
        {
            taken.push_back(update);
        }
        last = sh.output();
    }
    ASSERT_GE(taken.size(), 6u);
    for (int gap : gaps(taken))
    {
        EXPECT_NEAR(gap * kControlPeriod, 11025, kControlPeriod);
    }

    sh.setHostDivision(0);
    EXPECT_EQ(sh.period(), 200);
}
