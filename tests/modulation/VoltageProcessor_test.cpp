/*
 * Checks two modulation stages with table-driven cases, each on a fresh object so no setting
 * carries over. VoltageProcessor maps a bipolar source linearly so that −1 lands on B and +1 on A,
 * and keeps the result for output. AmplitudeControl turns optional VCA1 and VCA2 sources together
 * with the GEG and VP1 levels into one gain, and derives an amplitude-modulation factor from MG1.
 */
#include "modulation/AmplitudeControl.h"
#include "modulation/VoltageProcessor.h"

#include <gtest/gtest.h>

TEST(VoltageProcessor, MapsMinusOneToBAndPlusOneToA)
{
    struct Case
    {
        double a, b, input, expected;
    };
    // The cases fit B + (A − B)(in + 1) / 2: for A = 1, B = 0 and in = 0 that is 0.5, and for A =
    // −0.5, B = 0.5 and in = 1 it is −0.5.
    const Case cases[] = {
        {1.0, -1.0, 0.3, 0.3},  // full range passes the source unchanged
        {1.0, 0.0, -1.0, 0.0},  // bipolar to 0..1
        {1.0, 0.0, 0.0, 0.5},   //
        {1.0, 0.0, 1.0, 1.0},   //
        {-0.5, 0.5, 1.0, -0.5}, // A below B inverts
        {-0.5, 0.5, -1.0, 0.5}, //
        {0.2, 0.2, -0.9, 0.2},  // A = B: a constant
    };
    for (const Case& c : cases)
    {
        VoltageProcessor vp;
        vp.setA(c.a);
        vp.setB(c.b);
        EXPECT_DOUBLE_EQ(vp.process(&c.input), c.expected) << c.a << " " << c.b << " " << c.input;
        EXPECT_DOUBLE_EQ(vp.output(), c.expected);
    }
    VoltageProcessor none;
    none.setA(0.7);
    none.setB(0.3);
    // With no source connected the result is 0, not B.
    EXPECT_EQ(none.process(nullptr), 0.0);
}

TEST(AmplitudeControl, VcaRules)
{
    struct Case
    {
        const char* what;
        bool gegFlag, vp1Flag;
        bool vca1Set;
        double vca1;
        bool vca2Set;
        double vca2;
        double expected;
    };
    const double geg = 0.6;
    const double vp1 = 0.5;
    // A connected source overrides its follow flag, negative levels clamp to 0 while values above
    // 1 pass, and VCA2 multiplies VCA1: 0.5 · 0.4 = 0.2; with both flags set and no sources the
    // gain is geg · vp1 = 0.3.
    const Case cases[] = {
        {"nothing active", false, false, false, 0, false, 0, 1.0},
        {"VCA1 source", false, false, true, 0.3, false, 0, 0.3},
        {"source at 0 silences", false, false, true, 0.0, false, 0, 0.0},
        {"negative source silences", false, false, true, -0.4, false, 0, 0.0},
        {"above 1 amplifies", false, false, true, 1.5, false, 0, 1.5},
        {"VCA1 follows the GEG", true, false, false, 0, false, 0, geg},
        {"source wins over the GEG", true, false, true, 0.2, false, 0, 0.2},
        {"VCA2 in series", false, false, true, 0.5, true, 0.4, 0.2},
        {"VCA2 negative silences", true, false, false, 0, true, -0.1, 0.0},
        {"VCA2 follows VP1", true, true, false, 0, false, 0, geg * vp1},
        {"VCA2 source wins over VP1", false, true, false, 0, true, 0.8, 0.8},
    };
    for (const Case& c : cases)
    {
        AmplitudeControl vca;
        vca.setVca1FollowsGeg(c.gegFlag);
        vca.setVca2FollowsVp1(c.vp1Flag);
        EXPECT_DOUBLE_EQ(
            vca.factor(c.vca1Set ? &c.vca1 : nullptr, c.vca2Set ? &c.vca2 : nullptr, geg, vp1),
            c.expected)
            << c.what;
    }
}

TEST(AmplitudeControl, AmplitudeModulationFactor)
{
    struct Case
    {
        double depth, mg1, expected;
    };
    // The cases fit 1 − depth · (1 − mg1): depth 0.5 with mg1 = −1 gives 0, depth 1 gives −1, and
    // depth 0 leaves the factor at 1.
    for (const Case c : {Case{0.5, -1.0, 0.0}, Case{1.0, -1.0, -1.0}, Case{1.0, 1.0, 1.0},
                         Case{0.0, -1.0, 1.0}, Case{0.5, 0.0, 0.5}})
    {
        AmplitudeControl am;
        am.setAmIntensity(c.depth);
        EXPECT_DOUBLE_EQ(am.amFactor(c.mg1), c.expected) << c.depth << " " << c.mg1;
    }
}
