/*
 * Tests how IParam turns a host's normalized value into a plain value through a power shape, snaps
 * lists and switches to whole values, formats display text from the step size, and parses text
 * back. Each MappingCase pairs a function that defines a parameter with a normalized input and the
 * value and text expected from it.
 */
#include "framework/IParam.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace
{
struct MappingCase
{
    const char* what;
    // Calls one of the helpers below to initialize the parameter.
    void (*define)(IParam&);
    double normalized;
    double value;
    const char* display;
};

void Final(IParam& p)
{
    // Shape 2 squares the normalized value: 0.5 gives 0 + 1 × 0.25 = 0.25.
    p.InitDouble("Final", 0.25, 0, 1, 0.01, "", 2);
}
void Mg1Freq(IParam& p)
{
    // Shape 6 with step 0.1: 0.5 gives 0.05 + 1499.95 / 64 ≈ 23.486, shown with one decimal as
    // 23.5.
    p.InitDouble("MG1 Freq", 0.2, 0.05, 1500, 0.1, "Hz", 6);
}
void PbRange(IParam& p)
{
    // No shape given, so the mapping is linear: 0.25 gives -24 + 48 × 0.25 = -12.
    p.InitDouble("PB Range", 0, -24, 24, 1);
}
void OverRelease(IParam& p)
{
    p.InitDouble("EM O.Rel", 0, 0, 1, 0.001);
}
void Waveform(IParam& p)
{
    static const char* const texts[] = {"Triangle", "Sawtooth", "Square", "Rect", "Pulse", "PWM"};
    // Six entries span 0..5: normalized 0.5 gives 2.5, which rounds to 3, and 0.09 gives 0.45,
    // which rounds to 0.
    p.InitEnum("Waveform", 1, 6, texts);
}
void FmMod(IParam& p)
{
    p.InitBool("FM Mod", false);
}

TEST(IParamMapping, NormalisedValuesMapThroughTheDisplayShape)
{
    const MappingCase cases[] = {
        // Shape 2: the midpoint is a quarter of the range.
        {"Final at 0.5", Final, 0.5, 0.25, "0.25"},
        {"Final at 1", Final, 1.0, 1.0, "1.00"},
        // Shape 6 over 0.05..1500 Hz.
        {"MG1 Freq at 0.5", Mg1Freq, 0.5, 0.05 + 1499.95 * std::pow(0.5, 6), "23.5"},
        // Lists land on whole entries: 2.5 rounds to 3.
        {"Waveform at 0.5", Waveform, 0.5, 3.0, "Rect"},
        {"Waveform at 0.99", Waveform, 0.99, 5.0, "PWM"},
        {"Waveform at 0.09", Waveform, 0.09, 0.0, "Triangle"},
        {"FM Mod at 0.49", FmMod, 0.49, 0.0, "off"},
        {"FM Mod at 0.5", FmMod, 0.5, 1.0, "on"},
        // Values a host sends just outside 0..1 mean the ends.
        {"Final below 0", Final, -0.01, 0.0, "0.00"},
        {"Final above 1", Final, 1.01, 1.0, "1.00"},
        {"Waveform NaN", Waveform, std::nan(""), 0.0, "Triangle"},
        {"PB Range at 0.5", PbRange, 0.5, 0.0, "0"},
        {"PB Range at 0.25", PbRange, 0.25, -12.0, "-12"},
        {"EM O.Rel at 0.5", OverRelease, 0.5, 0.5, "0.500"},
    };
    for (const auto& c : cases)
    {
        IParam p;
        c.define(p);
        // Inputs below 0, above 1 or NaN land on the range's ends, as the cases show.
        p.SetNormalized(c.normalized);
        EXPECT_NEAR(p.Value(), c.value, 1e-12) << c.what;
        EXPECT_EQ(p.DisplayText(), c.display) << c.what;
    }
}

TEST(IParamMapping, ReverseMappingRoundTripsAndLimits)
{
    IParam p;
    Mg1Freq(p);
    for (double n : {0.0, 0.1, 0.37, 0.5, 0.93, 1.0})
    {
        // The forward and reverse mappings invert each other to within 1e-12, and plain values
        // outside the range clamp to 0 or 1.
        EXPECT_NEAR(p.ToNormalized(p.FromNormalized(n)), n, 1e-12);
    }
    EXPECT_EQ(p.ToNormalized(-5.0), 0.0);
    EXPECT_EQ(p.ToNormalized(5000.0), 1.0);
    IParam f;
    Final(f);
    // Under shape 2 the reverse map takes a square root: sqrt(0.25) = 0.5.
    EXPECT_DOUBLE_EQ(f.GetNormalized(), 0.5); // the default 0.25 sits at the midpoint
}

TEST(IParamDisplay, PrecisionFollowsTheStepAndLabelsStay)
{
    IParam freq;
    Mg1Freq(freq);
    // Decimals follow the step: 0.1 gives 1, 0.001 gives 3, 1 gives 0, and the count is capped at
    // six.
    EXPECT_EQ(freq.Precision(), 1);
    EXPECT_EQ(freq.DisplayText(), "0.2");
    EXPECT_EQ(freq.Label(), "Hz");

    IParam mix;
    mix.InitDouble("Res Mix", -1, -1, 1, 0.001);
    EXPECT_EQ(mix.Precision(), 3);
    EXPECT_EQ(mix.DisplayText(), "-1.000");

    IParam bend;
    PbRange(bend);
    EXPECT_EQ(bend.Precision(), 0);
    // With no decimals the value is cut toward zero, not rounded.
    bend.Set(-7.9); // "%d" of the integer part
    EXPECT_EQ(bend.DisplayText(), "-7");

    IParam tiny;
    tiny.InitDouble("tiny", 0, 0, 1, 1e-9);
    EXPECT_EQ(tiny.Precision(), 6); // at most six decimals
}

TEST(IParamDisplay, TextsReadBackToValues)
{
    IParam wave;
    Waveform(wave);
    double v = -1;
    ASSERT_TRUE(wave.MapDisplayText("Pulse", &v));
    EXPECT_EQ(v, 4.0);
    IParam freq;
    Mg1Freq(freq);
    ASSERT_TRUE(freq.MapDisplayText("440.5", &v));
    EXPECT_EQ(v, 440.5);
    EXPECT_FALSE(freq.MapDisplayText("loud", &v));
    // A parsed number above the maximum is limited to 1500.
    ASSERT_TRUE(freq.MapDisplayText("99999", &v));
    EXPECT_EQ(v, 1500.0);
}

// Texts use a decimal point even when the process runs under a comma-decimal locale.
TEST(IParamDisplay, NumbersIgnoreTheProcessLocale)
{
    // The current locale is saved so that it can be restored at the end; if the German locale is
    // missing, setlocale fails and leaves the locale unchanged.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Proves that the locale really formats with a comma, so the checks below test something.
    EXPECT_STREQ(probe, "0,5") << "the locale is really comma-decimal";

    IParam freq;
    Mg1Freq(freq);
    EXPECT_EQ(freq.DisplayText(), "0.2");
    double v = 0;
    ASSERT_TRUE(freq.MapDisplayText("12.5", &v));
    EXPECT_EQ(v, 12.5);
    std::setlocale(LC_ALL, previous.c_str());
}
} // namespace
