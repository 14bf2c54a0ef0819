#include "modulation/GeneralEnvelopeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using Geg = GeneralEnvelopeGenerator;

// Steps until the stage changes; returns the number of steps taken.
int stepsInStage(Geg& geg, int limit = 10000000)
{
    const int stage = geg.stage();
    int steps = 0;
    while (geg.stage() == stage && steps < limit)
    {
        geg.step();
        ++steps;
    }
    return steps;
}

} // namespace

class GegTiming : public ::testing::TestWithParam<double>
{
};

TEST_P(GegTiming, DefaultSettingsGiveFiveMillisecondDelayFifteenAttackFiveRelease)
{
    // With setting 0 the coefficient is 10^2.3 * ln 10 per second: a time constant of
    // 10^-2.3 s / ln 10. The delay timer and the release cover ln 10 time constants (from 0 to
    // 0.9 of the way to 10/9, from 1 to 0.1 of the way to -1/9) and the attack ln 1000.
    const double rate = GetParam();
    const double timeConstant = std::pow(10.0, -2.3) / std::log(10.0) * rate;
    Geg geg;
    geg.setSampleRate(rate);
    geg.start();
    const int delay = stepsInStage(geg);
    const int attack = stepsInStage(geg);
    EXPECT_NEAR(delay, std::log(10.0) * timeConstant, 0.01 * delay);     // 5.01 ms
    EXPECT_NEAR(attack, std::log(1000.0) * timeConstant, 0.01 * attack); // 15.04 ms
    EXPECT_NEAR(delay / rate, 0.005, 0.0001);

    // Held at exactly 1 until released.
    for (int i = 0; i < 1000; ++i)
    {
        geg.step();
    }
    EXPECT_EQ(geg.levelOutput(), 1.0);
    EXPECT_EQ(geg.mainOutput(), 0.0);
    EXPECT_EQ(geg.stage(), Geg::kReleaseOrHold);

    geg.keyReleased(0);
    const int release = stepsInStage(geg);
    EXPECT_NEAR(release, std::log(10.0) * timeConstant, 0.01 * release);
    EXPECT_EQ(geg.stage(), Geg::kIdle);
    EXPECT_EQ(geg.levelOutput(), 0.0);
    geg.step();
    EXPECT_EQ(geg.mainOutput(), -1.0);
}

INSTANTIATE_TEST_SUITE_P(SampleRates, GegTiming, ::testing::Values(44100.0, 96000.0));

TEST(GeneralEnvelopeGenerator, AutoReleaseFollowsTheAttackAtOnce)
{
    Geg geg;
    geg.setSampleRate(44100.0);
    geg.setAutoRelease(true);
    geg.start();
    stepsInStage(geg);
    stepsInStage(geg);
    ASSERT_EQ(geg.stage(), Geg::kReleaseOrHold);
    const int release = stepsInStage(geg);
    EXPECT_NEAR(release / 44100.0, 0.005, 0.0002); // from 0.999: about 5 ms
}

TEST(GeneralEnvelopeGenerator, KeyCountStarts)
{
    Geg geg;
    geg.setSampleRate(44100.0);
    geg.setKeyTrigger(3);
    geg.keyPressed(1);
    geg.keyPressed(2);
    EXPECT_EQ(geg.stage(), Geg::kIdle);
    geg.keyPressed(3);
    EXPECT_EQ(geg.stage(), Geg::kDelay);
    geg.keyReleased(2);
    EXPECT_EQ(geg.stage(), Geg::kDelay); // keys still held
    geg.keyReleased(0);
    stepsInStage(geg);
    geg.keyPressed(3); // back to three held keys
    EXPECT_EQ(geg.stage(), Geg::kDelay);

    Geg off;
    off.setSampleRate(44100.0);
    for (int held = 0; held <= Geg::kMaxKeyTrigger + 1; ++held)
    {
        off.keyPressed(held);
    }
    EXPECT_EQ(off.stage(), Geg::kIdle);
}

TEST(GeneralEnvelopeGenerator, ReleaseDuringTheDelaySkipsTheAttack)
{
    Geg geg;
    geg.setSampleRate(44100.0);
    geg.start();
    for (int i = 0; i < 100; ++i)
    {
        geg.step();
    }
    geg.release();
    EXPECT_EQ(geg.stage(), Geg::kReleaseOrHold);
    geg.step();
    EXPECT_EQ(geg.stage(), Geg::kIdle);
    EXPECT_EQ(geg.levelOutput(), 0.0);
}

TEST(GeneralEnvelopeGenerator, PolarityFlipsTheMainOutputAtTheNextStep)
{
    Geg geg;
    geg.setSampleRate(44100.0);
    geg.setAttack(0.5); // slow enough to stop near a level of 0.25
    geg.start();
    while (geg.levelOutput() < 0.25)
    {
        geg.step();
    }
    const double level = geg.levelOutput();
    EXPECT_DOUBLE_EQ(geg.mainOutput(), level - 1.0);
    geg.setNegativePolarity(true);
    geg.step();
    EXPECT_DOUBLE_EQ(geg.mainOutput(), 1.0 - geg.levelOutput());
    EXPECT_GT(geg.levelOutput(), level); // the level itself goes on rising

    Geg idle;
    idle.setNegativePolarity(true);
    idle.step();
    EXPECT_EQ(idle.mainOutput(), 1.0);
}

TEST(GeneralEnvelopeGenerator, RunningStagesTakeNewTimesAtOnce)
{
    // A delay, attack or release that has just begun takes its new setting at once: at 0.5 the
    // delay and release last 10^(4.5 * 0.5 - 2.3) = 0.891 s, the attack three times that.
    struct Case
    {
        int stage;
        double seconds;
    };
    const double t = std::pow(10.0, 4.5 * 0.5 - 2.3);
    for (const Case c :
         {Case{Geg::kDelay, t}, Case{Geg::kAttack, 3.0 * t}, Case{Geg::kReleaseOrHold, t}})
    {
        Geg geg;
        geg.setSampleRate(44100.0);
        geg.setAutoRelease(true);
        geg.start();
        while (geg.stage() != c.stage)
        {
            geg.step();
        }
        if (c.stage == Geg::kDelay)
        {
            geg.setDelay(0.5);
        }
        else if (c.stage == Geg::kAttack)
        {
            geg.setAttack(0.5);
        }
        else
        {
            geg.setRelease(0.5);
        }
        EXPECT_NEAR(stepsInStage(geg) / 44100.0, c.seconds, 0.02 * c.seconds)
            << "stage " << c.stage;
    }
}

TEST(GeneralEnvelopeGenerator, RestartDuringAttackContinuesFromTheLevel)
{
    Geg geg;
    geg.setSampleRate(44100.0);
    geg.setAttack(0.3);
    geg.start();
    while (geg.levelOutput() < 0.5)
    {
        geg.step();
    }
    const double level = geg.levelOutput();
    geg.start();
    geg.step();
    EXPECT_EQ(geg.stage(), Geg::kDelay);
    EXPECT_GT(geg.levelOutput(), level); // keeps rising through the delay
}
